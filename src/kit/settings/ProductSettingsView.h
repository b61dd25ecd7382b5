#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

class ProductSettings;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QToolButton;

// The rows of the settings sidebar: the application row, the update row, the panes of each group and
// the no-results line.
class ProductSettingsSidebarModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { application, update, pane, gap, noResults };
    enum Role { KindRole = Qt::UserRole + 1, PaneIdRole, SymbolRole, BadgeRole };

    explicit ProductSettingsSidebarModel(const ProductSettings& settings, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Lists the rows afresh from the model and the search text.
    void rebuild();
    // The row of a pane, or -1.
    int rowOf(const QString& paneId) const;

private:
    struct Row {
        Kind kind;
        QString id;
        QString title;
        QString symbol;
        bool badge = false;
    };
    const ProductSettings& settings;
    QList<Row> rows;
};

// The settings window's content: a searchable sidebar of panes beside the active pane's form.
class ProductSettingsView : public QWidget {
    Q_OBJECT
public:
    static inline const QString searchPrompt = QStringLiteral("검색");
    static inline const QString backTitle = QStringLiteral("뒤로");
    static inline const QString forwardTitle = QStringLiteral("앞으로");
    static inline const QString restoreTitle = QStringLiteral("기본값으로 복원");
    static inline const QString noResults = QStringLiteral("검색 결과 없음");
    static inline const QString updateAvailable = QStringLiteral("새 업데이트 있음");
    static inline const QString openUpdatesHint = QStringLiteral("업데이트 설정 열기");
    static inline const QString versionPrefix = QStringLiteral("버전 ");

    explicit ProductSettingsView(ProductSettings& settings, QWidget* parent = nullptr);

    ProductSettings& settings() const { return model; }
    QLineEdit* searchField() const { return search; }
    QListView* sidebar() const { return list; }
    ProductSettingsSidebarModel* sidebarModel() const { return rows; }
    QToolButton* backButton() const { return back; }
    QToolButton* forwardButton() const { return forward; }
    // The active pane's form, rebuilt on every pane change.
    QWidget* form() const { return page; }
    // The restore button of the active pane, or none.
    QPushButton* restoreButton() const { return restore; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showActivePane();
    void refreshSidebar();
    void refreshHistory();
    void syncCurrentRow();

    ProductSettings& model;
    QLineEdit* search;
    QListView* list;
    ProductSettingsSidebarModel* rows;
    QToolButton* back;
    QToolButton* forward;
    QScrollArea* scroll;
    QWidget* page = nullptr;
    QPushButton* restore = nullptr;
    QString shownPane;
    bool syncing = false;
    bool shownOnce = false;
};
