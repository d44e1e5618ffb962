// Writes the program icon in the hicolor theme's sizes at build time.
// Usage: scale_icon SOURCE.png OUTPUT_FOLDER NAME SIZE...
//   writes OUTPUT_FOLDER/<SIZE>x<SIZE>/apps/NAME.png for each SIZE.
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

// Loads the source image once, then handles the sizes in argument order, scaling each from that
// original so quality loss doesn't add up. The first failure ends the run, leaving icons already
// written in place; exit code 2 means bad arguments, 1 an unreadable source or failed write.
int main(int argc, char *argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s SOURCE.png OUTPUT_FOLDER NAME SIZE...\n", argv[0]);
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&ok);
        // A size above the source width is refused, so the width is never enlarged; "48px" fails
        // in toInt.
        if (!ok || size <= 0 || size > source.width()) {
            std::fprintf(stderr, "%s: bad size %s\n", argv[0], argv[i]);
            return 2;
        }
        // One arg() call fills both %2 places: 48 gives 48x48.
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        // A 256x128 source at 64 becomes 64x32, not square.
        const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!QDir().mkpath(dir) || !scaled.save(path, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
            return 1;
        }
    }
    return 0;
}
