#include "settings/FontColorDialog.h"

#include "ui/WindowsColor.h"
#include "ui/ShowRule.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QAbstractItemView>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

constexpr int SwatchSize = 16;
// The sample line of Qt's font dialog, by the name Qt gives it.
constexpr char SampleName[] = "qt_fontDialog_sampleEdit";

// Qt's chooser heads each column (family, style, size) with a label, but a screen reader takes
// no list's name, and only one field's, from it: the field and the list below it get its text.
void nameChooserControls(QFontDialog *chooser)
{
    auto *grid = qobject_cast<QGridLayout *>(chooser->layout());
    if (!grid)
        return;
    for (QLabel *label : chooser->findChildren<QLabel *>()) {
        const int index = grid->indexOf(label);
        if (index < 0 || !label->buddy())
            continue;
        int row = 0;
        int column = 0;
        int rows = 0;
        int columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        const QString name = label->text().remove(QLatin1Char('&'));
        for (int below = row + 1; below < grid->rowCount(); ++below) {
            QLayoutItem *item = grid->itemAtPosition(below, column);
            QWidget *control = item ? item->widget() : nullptr;
            if ((qobject_cast<QLineEdit *>(control) || qobject_cast<QAbstractItemView *>(control))
                && control->accessibleName().isEmpty())
                control->setAccessibleName(name);
        }
    }
}

} // namespace

FontColorDialog::FontColorDialog(QWidget *parent)
    : QDialog(parent)
{
    ShowRule::follow(this);
    setupUi(this);
    // Qt's font dialog embedded as a plain widget: its own buttons give way to ours.
    m_fontChooser = new QFontDialog(fontPane);
    m_fontChooser->setObjectName(QStringLiteral("fontChooser"));
    m_fontChooser->setWindowFlags(Qt::Widget);
    m_fontChooser->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    m_fontChooser->setSizeGripEnabled(false); // a pane's grip would sit mid-window
    nameChooserControls(m_fontChooser);
    auto *paneLayout = new QVBoxLayout(fontPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(m_fontChooser);

    connect(colorButton, &QPushButton::clicked, this, &FontColorDialog::chooseColor);
    connect(systemColorButton, &QPushButton::clicked, this, [this] { showColor(WindowsColor::clWindowText); });
    setChosen(font(), WindowsColor::clWindowText);
}

void FontColorDialog::setChosen(const QFont &font, qint32 color)
{
    m_font = font;
    m_color = color;
}

void FontColorDialog::showColor(qint32 color)
{
    m_shownColor = color;
    const QColor shown = WindowsColor::toQColor(color, palette());
    QPixmap swatch(SwatchSize, SwatchSize);
    swatch.fill(shown);
    colorButton->setIcon(QIcon(swatch));
    if (auto *sample = m_fontChooser->findChild<QLineEdit *>(QLatin1String(SampleName))) {
        QPalette colours = sample->palette();
        colours.setColor(QPalette::Text, shown);
        sample->setPalette(colours);
    }
    colorButton->setText(color < 0 ? tr("Desktop text colour") : shown.name(QColor::HexRgb));
    systemColorButton->setEnabled(color != WindowsColor::clWindowText);
}

int FontColorDialog::exec()
{
    // The chooser lists installed families only: show the one the font is really drawn in,
    // so that its style and size are selected too.
    QFont shown = m_font;
    shown.setFamily(QFontInfo(m_font).family());
    m_fontChooser->setCurrentFont(shown);
    showColor(m_color);
    return QDialog::exec();
}

void FontColorDialog::accept()
{
    m_font = m_fontChooser->currentFont();
    m_color = m_shownColor;
    QDialog::accept();
}

void FontColorDialog::chooseColor()
{
    const QColor picked = QColorDialog::getColor(WindowsColor::toQColor(m_shownColor, palette()), this,
                                                 tr("Note text colour"));
    if (picked.isValid())
        showColor(WindowsColor::fromQColor(picked));
}
