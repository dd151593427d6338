#pragma once

// Framework-internal: on the include path of the framework and its tests only.

#include <QWidget>

namespace fw {

// A Qt widget as the framework's public headers pass it around: they cannot
// name Qt, so the layers above cannot reach the widget. Used like a pointer.
class WidgetHandle {
public:
    WidgetHandle(QWidget* widget = nullptr) : widget_(widget) {}
    QWidget* get() const { return widget_; }
    QWidget* operator->() const { return widget_; }
    operator QWidget*() const { return widget_; }

private:
    QWidget* widget_;
};

}  // namespace fw
