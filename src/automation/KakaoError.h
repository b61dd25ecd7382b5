#pragma once

#include "platform/QuillaryError.h"

#include <QString>

#include <cstddef>
#include <functional>

// The automation's one error: every failure it detects itself is one of these cases, each with one fixed
// sentence that the main window and the room picker show. Cancellation is not a KakaoError.
class KakaoError : public QuillaryError {
public:
    // In declaration order.
    enum class Kind {
        permission,
        unavailable,
        chatListUnavailable,
        searchUnavailable,
        noMatch,
        openFailed,
        searchChanged,
        folderUnavailable,
        systemBusy,
        interactionFailed,
        settingsUnavailable,
        exportUnavailable,
        savePanelUnavailable,
        exportFolderUnavailable,
        exportLocationUnverified,
        exportWriteFailed,
        drawerUnavailable,
        drawerDownloadUnavailable,
        drawerDownloadUnconfirmed,
        drawerEmpty,
    };
    static constexpr int caseCount = 20;

    explicit KakaoError(Kind kind);

    Kind kind() const { return errorKind; }
    QString errorDescription() const { return localizedDescription(); }
    void raise() const override { throw *this; }
    KakaoError* clone() const override { return new KakaoError(*this); }

    // The fixed message of a case.
    static QString message(Kind kind);

    bool operator==(const KakaoError& other) const { return errorKind == other.errorKind; }

private:
    Kind errorKind;
};

inline std::size_t qHash(KakaoError::Kind kind, std::size_t seed = 0) noexcept {
    return std::hash<int>()(int(kind)) ^ seed;
}

template <> struct std::hash<KakaoError> {
    std::size_t operator()(const KakaoError& e) const noexcept { return std::hash<int>()(int(e.kind())); }
};
