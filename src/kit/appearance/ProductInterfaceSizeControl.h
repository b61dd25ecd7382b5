#pragma once

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/appearance/ProductInterfaceSize.h"
#include "platform/Binding.h"

#include <QWidget>

class QButtonGroup;
class QPushButton;
class QToolButton;

// The preview row of the size control, drawn at the selected size exactly as a scaled window is.
class InterfaceSizePreview : public QWidget {
    Q_OBJECT
public:
    explicit InterfaceSizePreview(QWidget* parent = nullptr);

    void setFactor(double factor);
    double factor() const { return scale; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The row at 100 %: its natural size for an offered width.
    QSizeF rowSize(const ProposedSize& proposal) const;
    void paintRow(QPainter& painter, double width) const;

    double scale = 1.0;
};

// Picks the interface size in the settings window; a choice is stored at once.
class ProductInterfaceSizeControl : public QWidget {
    Q_OBJECT
public:
    static inline const QString caption = QStringLiteral("글자와 버튼이 함께 바뀝니다.");
    static inline const QString resetTitle = QStringLiteral("기본 크기로 되돌리기");
    // The picker's title, also the header of the group that holds the control.
    static inline const QString title = QStringLiteral("글자 크기");
    static inline const QString previewTitle = QStringLiteral("글자 크기 미리보기");
    static inline const QString previewOpen = QStringLiteral("열기");
    static inline const QString identifier = QStringLiteral("interface-size");
    static inline const QString resetIdentifier = QStringLiteral("reset-interface-size");

    explicit ProductInterfaceSizeControl(Binding<ProductInterfaceSize> selection, QWidget* parent = nullptr);

    QPushButton* resetButton() const { return reset; }
    QToolButton* segment(ProductInterfaceSize size) const;
    InterfaceSizePreview* preview() const { return sample; }

private:
    void refresh();

    Binding<ProductInterfaceSize> selection;
    QPushButton* reset;
    InterfaceSizePreview* sample;
    QButtonGroup* segments;
};
