#pragma once

// The window is laid out in pixels for the font size a desktop gives Qt by default. A
// larger font chosen in the desktop's settings (its Qt platform theme: qt6ct, KDE, GNOME)
// scales the whole window, fonts and room alike, with Qt's own scale factor, so that
// every text keeps the room it was laid out with.

namespace spurfix::ui {

// The scale for a system font of `pointSize` points: 1 up to 11 points (the defaults of
// the common desktops), beyond that the size against Qt's default of 9 points, in
// quarters.
double ScaleForSystemFont(double pointSize);

// Called with the arguments as the program got them, once the application exists and
// before anything is shown. Where the desktop's font calls for a scale and neither the
// user nor a former start set one of Qt's scale factors, starts the program again with
// that scale (Qt takes it only at its start) and does not return. In the started program
// the scale is taken out of the environment again, so that programs started from it
// (a file manager) are not scaled.
void RestartScaledForSystemFont(char** originalArguments);

}  // namespace spurfix::ui
