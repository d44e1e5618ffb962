#pragma once

// The maker's particulars, shown in the main window, the tray menu margin, the about box
// and the version block. Kept here only.
namespace Maker {

inline constexpr char ProductName[] = "Purlnote";
inline constexpr char CompanyName[] = "Purlnote Project";
inline constexpr char WebAddress[] = "https://purlnote.example.org";
inline constexpr char Telephone[] = "+1 555 0100";
inline constexpr char PostalBox[] = "P.O. Box 100";
inline constexpr char Town[] = "Springfield";
inline constexpr char Country[] = "Utopia";

} // namespace Maker
