#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

// A key pressed and released on target, as the keyboard would send it.
inline void TypeKey(QWidget* target, int key, Qt::KeyboardModifiers mods, const char* text) {
    QKeyEvent press(QEvent::KeyPress, key, mods, QString::fromUtf8(text));
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, QString::fromUtf8(text));
    QCoreApplication::sendEvent(target, &release);
}
