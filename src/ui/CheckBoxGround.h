#pragma once

class QWidget;

// A check box's box is filled with the desktop's field colour and ticked in its text colour.
// On a ground a window fixes, under a dark desktop, that is a dark square on a light panel,
// which reads as ticked: there the box takes the ground's own colours, and the tick its text's.
namespace CheckBoxGround {

// Every check box in `root` whose ground is not the desktop's.
void fit(QWidget *root);

} // namespace CheckBoxGround
