#pragma once

#include "kit/appearance/ProductAppearance.h"
#include "kit/controls/ProductControls.h"
#include "platform/Binding.h"

#include <QWidget>

class ArchiveButton;
class Preferences;
class ProductSettingsStatus;
class QLabel;
class QLineEdit;
class QPushButton;
class QuillAccessibilityAccess;

// The application's pages of the settings window: the display mode with the application's own preview
// colours, the own name and the default save folder, and the state of the Accessibility permission.

// The general pane's part: the display-mode picker fed with the archive palette.
class QuillGeneralSettings : public QWidget {
    Q_OBJECT
public:
    explicit QuillGeneralSettings(Binding<ProductAppearance> appearance, QWidget* parent = nullptr);
};

// The "exports" pane: the own display name for chat PDFs and the default save folder.
class QuillExportSettings : public QWidget {
    Q_OBJECT
public:
    static inline const QString pdfGroup = QStringLiteral("채팅 PDF");
    static inline const QString nameRow = QStringLiteral("내 이름");
    static inline const QString nameField = QStringLiteral("카카오톡에 표시되는 이름");
    static inline const QString saveTitle = QStringLiteral("저장");
    static inline const QString nameHint =
        QStringLiteral("대화에서 이 이름으로 보낸 메시지를 오른쪽 말풍선으로 표시합니다.");
    static inline const QString folderGroup = QStringLiteral("기본 저장 폴더");
    static inline const QString chooseTitle = QStringLiteral("폴더 선택…");
    static inline const QString revealTitle = QStringLiteral("파일 관리자에서 열기");
    static inline const QString downloadsTitle = QStringLiteral("다운로드 폴더 사용");

    // `nameKey` and `folderKey` are the stored own name and export folder; `downloads` the Downloads folder.
    QuillExportSettings(Preferences& preferences, QString nameKey, QString folderKey, QString downloads,
                        OpenLink open, QWidget* parent = nullptr);

    // The folder shown: the stored path, or the Downloads folder while none is stored.
    QString directory() const;
    // Stores the trimmed draft as the own name; a blank draft stores nothing.
    void save();
    // Stores a chosen folder (its plain path).
    void chooseFolder(const QString& path);

    QLineEdit* draftField() const { return draft; }
    QPushButton* saveButton() const { return saveBtn; }
    QLabel* pathLabel() const { return path; }
    QPushButton* chooseButton() const { return chooseBtn; }
    QPushButton* revealButton() const { return revealBtn; }
    QPushButton* downloadsButton() const { return downloadsBtn; }

private:
    QString name() const;
    QString folder() const;
    void refresh();

    Preferences& prefs;
    QString nameKey;
    QString folderKey;
    QString downloads;
    OpenLink open;
    QLineEdit* draft;
    QPushButton* saveBtn;
    QLabel* path;
    QPushButton* chooseBtn;
    QPushButton* revealBtn;
    QPushButton* downloadsBtn;
};

// The permission pane: the Accessibility permission's state and the button that opens its page.
class QuillPermissionSettings : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("손쉬운 사용");
    static inline const QString reason =
        QStringLiteral("카카오톡에서 채팅방을 찾고 대화를 TXT로 저장할 때 사용해요.");
    static inline const QString granted = QStringLiteral("허용됨");
    static inline const QString missing = QStringLiteral("허용 필요");
    static inline const QString openTitle = QStringLiteral("시스템 설정 열기");

    explicit QuillPermissionSettings(QuillAccessibilityAccess& access, QWidget* parent = nullptr);

    ProductSettingsStatus* status() const { return state; }
    ArchiveButton* openButton() const { return open; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QuillAccessibilityAccess& access;
    ProductSettingsStatus* state;
    ArchiveButton* open;
};
