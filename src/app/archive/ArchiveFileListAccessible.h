#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace archiveAccessibility {
// The archive list as assistive technology reads it: a list of rows, each named by its transcript's title
// and described by when it was saved, each holding its two buttons, "PDF 만들기…" (unavailable while the
// window is busy) and "파일 관리자에서 보기", which can be pressed. The rows are drawn, not widgets: these
// interfaces stand in for them.
QAccessibleInterface* factory(const QString& className, QObject* object);
} // namespace archiveAccessibility
