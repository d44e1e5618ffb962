#pragma once

#include <QString>

// The application's title as the program file gives it: the file name without its folder,
// cut at its first ".", every letter after the first in lower case. Copies of the program
// under names that differ only in that case therefore share one title.
QString applicationTitle(const QString &programPath);
