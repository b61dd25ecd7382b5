#pragma once

#include <QDialog>

#include <functional>

class QScrollArea;
class QLabel;
class ArchiveButton;

// The sheet that asks which of several rooms of one name a room action is for: one numbered button per room
// found, in the order of the messenger's search list. It never closes itself: `pick` (the 0-based row) and
// `cancel` tell the owner, which closes it.
class ChatNumberPicker : public QDialog {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("열 채팅방 선택");
    static inline const QString cancelTitle = QStringLiteral("취소");
    static inline const QString hint =
        QStringLiteral("카카오톡에서 같은 이름의 방이 보이는 순서대로 번호를 골라 주세요.");
    static constexpr int maxColumns = 6;
    static constexpr int cellWidth = 52;
    static constexpr int rowHeight = 44;
    static constexpr int maxGridHeight = 216;

    ChatNumberPicker(const QString& name, int count, std::function<void(int)> pick,
                     std::function<void()> cancel, QWidget* parent = nullptr);

    // "‘name’ 검색 결과가 N개예요."
    static QString message(const QString& name, int count);
    static int columns(int count);
    // The grid's visible height at 100 %: rows of 44 points, at most 216.
    static int gridHeight(int count);

    QScrollArea* grid() const { return scroll; }
    ArchiveButton* cancelButton() const { return cancelBtn; }
    // The button labelled `index` + 1.
    ArchiveButton* numberButton(int index) const;

    // Escape and the system's dismissal go through `cancel`.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count;
    std::function<void()> onCancel;
    QScrollArea* scroll;
    ArchiveButton* cancelBtn;
};
