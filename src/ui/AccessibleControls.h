#pragma once

// What a screen reader is told about the form kit's own controls, which Qt knows only as bare
// widgets: a drawn caption is static text with its caption as name, the up-down control a spin
// box with its position as value, the web link a link that opens its address.
namespace AccessibleControls {

// Installs the interfaces once; each control calls it when it is made.
void install();

} // namespace AccessibleControls
