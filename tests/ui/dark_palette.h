/*
 * Builds a palette with dark backgrounds and light text for UI tests. It starts from a
 * default-constructed QPalette and overrides only the roles listed, so any role not set keeps Qt's
 * default.
 */
#pragma once

#include <QColor>
#include <QPalette>

namespace spurfix::ui::test {

inline QPalette DarkPalette() {
    // As dark themes have it (qt6ct's "darker", Breeze Dark, Adwaita dark).
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
    dark.setColor(QPalette::ToolTipBase, QColor(0x4a, 0x4a, 0x3a));
    dark.setColor(QPalette::ToolTipText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x45, 0x45, 0x45));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(0x5a, 0xa0, 0xf0));
    // The two-argument setColor calls above set a role for every colour group. These three then
    // override only the Disabled group, giving disabled text a mid grey that differs from the
    // light enabled text.
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return dark;
}

}  // namespace spurfix::ui::test
