#pragma once

#include <QStringView>

// What XML 1.0 (fifth edition) accepts, for writers that do not check it themselves:
// QXmlStreamWriter writes any name and any character as given.
namespace XmlRules {

// The Name production: a NameStartChar followed by NameChars.
bool isName(QStringView name);

// Every character is a Char (no control character but tab, line feed and carriage return, no
// lone surrogate, no U+FFFE or U+FFFF).
bool isText(QStringView text);

} // namespace XmlRules
