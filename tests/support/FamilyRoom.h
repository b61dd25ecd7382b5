#pragma once

// The room the transcript writer's tests and the read-back tests write: two days, a system line, a
// quoted comma and a message of two lines from the user.

#include "platform/sim/Scenario.h"

namespace fixtures {

inline sim::Room familyRoom() {
    sim::Room r;
    r.id = 1;
    r.displayName = QStringLiteral("가족");
    r.participants = {QStringLiteral("엄마"), QStringLiteral("아빠")};
    const QDate may1(2024, 5, 1), may2(2024, 5, 2);
    r.messages = {
        {may1, QStringLiteral("오전 8:02"), QStringLiteral("엄마"), QStringLiteral("엄마님이 들어왔습니다."),
         0},
        {may1, QStringLiteral("오후 3:04"), QStringLiteral("엄마"), QStringLiteral("안녕, \"우리\" 가족"), 9},
        {may1, QStringLiteral("오후 12:30"), QStringLiteral("김민수"), QStringLiteral("첫 줄\n둘째 줄"), 0},
        {may2, QStringLiteral("오전 12:05"), QStringLiteral("아빠"), QStringLiteral("사진 3장"), 59},
    };
    return r;
}

} // namespace fixtures
