#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Reads one named section out of an ELF file (32- or 64-bit, either byte order) without
// loading or running it. Every offset and size is checked against the file, so a damaged or
// hostile file gives nothing rather than a crash.
class ElfSectionReader
{
public:
    // Larger sections are refused: what we look for is a few hundred bytes.
    static constexpr qint64 MaxSectionSize = 1 << 20;

    // The contents of the first section called `name`; nullopt when the file cannot be read,
    // is no ELF file, has no such section, or the section has no contents in the file.
    static std::optional<QByteArray> read(const QString &path, QByteArrayView name);
};
