// Draws the program's icon, a drawing in SVG, as PNG pictures of the sizes
// given, laid out as an icon theme's folders: FOLDER/<n>x<n>/apps/NAME.png.
// For desktops and software centres that ask for a picture of a size.
//   trawlet-icon-sizes ICON.svg FOLDER SIZE...

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        std::fputs("usage: trawlet-icon-sizes ICON.svg FOLDER SIZE...\n", stderr);
        return 2;
    }
    const QString icon = arguments.at(1);
    const QString name = QFileInfo(icon).completeBaseName();
    for (const QString &sizeText : arguments.mid(3)) {
        bool isNumber = false;
        const int size = sizeText.toInt(&isNumber);
        if (!isNumber || size <= 0 || size > 1024) {
            std::fprintf(stderr, "trawlet-icon-sizes: not a size: %s\n", qPrintable(sizeText));
            return 2;
        }
        QImageReader reader(icon, "svg");
        reader.setScaledSize(QSize(size, size));
        const QImage picture = reader.read();
        if (picture.isNull()) {
            std::fprintf(stderr, "trawlet-icon-sizes: %s: %s (is Qt's SVG image plugin there?)\n",
                         qPrintable(icon), qPrintable(reader.errorString()));
            return 1;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(arguments.at(2)).arg(size);
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !picture.save(file, "PNG")) {
            std::fprintf(stderr, "trawlet-icon-sizes: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
