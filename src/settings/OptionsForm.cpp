#include "settings/OptionsForm.h"

#include "settings/AutoRun.h"
#include "settings/FontColorDialog.h"
#include "settings/SettingsFile.h"
#include "settings/SyncSettings.h"
#include "ui/CheckBoxGround.h"
#include "ui/ErrorBox.h"
#include "ui/PixelFont.h"
#include "ui/SettingsFont.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// Where the dialog first stands: uic places no top-level window.
constexpr QPoint DesignedPosition(595, 312);

double opacityFor(int intensity)
{
    return double(intensity) / UserSettings::MaxIntensity;
}

} // namespace

TOptionsForm::TOptionsForm(OptionsTargets targets, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
    , m_targets(std::move(targets))
{
    setupUi(this);
    CheckBoxGround::fit(this);
    PixelFont::apply(this);
    // Where the layout's face is missing, faces of its width keep the captions whole.
    QFont formFont = font();
    formFont.setFamilies({formFont.family(), QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans")});
    setFont(formFont);
    setFixedSize(size());
    move(DesignedPosition);
    BitBtn1->setIcon(QIcon::fromTheme(QStringLiteral("preferences-desktop-font")));
    FontDialog1 = new FontColorDialog(this);
    FontDialog1->setObjectName(QStringLiteral("FontDialog1"));

    connect(CheckBox1, &QCheckBox::toggled, this, &TOptionsForm::CheckBox1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TOptionsForm::BitBtn1Click);
    connect(SyncFolderButton, &QToolButton::clicked, this, &TOptionsForm::SyncFolderButtonClick);

    FormCreate();

    // Connected after the first value: the track bar takes it without a change event.
    connect(PegtopTrackBar1, &QSlider::valueChanged, this, &TOptionsForm::PegtopTrackBar1Change);
}

void TOptionsForm::FormCreate()
{
    m_targets.watcherTimer->stop();
    // Checking the box from here runs its click handler, so a present entry is rewritten with
    // the program file and working folder of this run.
    CheckBox1->setChecked(IsAutoRunSet(QLatin1String(AutoRunName)));

    m_read = UserSettings::read(SettingsFileName);
    FontDialog1->setChosen(SettingsFont::toFont(m_read, font()), m_read.color);
    PegtopTrackBar1->setValue(m_read.intensity);
    setWindowOpacity(opacityFor(PegtopTrackBar1->value()));
    CheckBox2->setChecked(m_read.rightCorner);
    m_syncFolder = SyncSettings::folder(SettingsFileName);
    SyncFolderEdit->setText(QDir::toNativeSeparators(m_syncFolder));
}

void TOptionsForm::SyncFolderButtonClick()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("Sync folder"), SyncFolderEdit->text());
    if (!chosen.isEmpty())
        SyncFolderEdit->setText(QDir::toNativeSeparators(chosen));
}

void TOptionsForm::CheckBox1Click()
{
    if (CheckBox1->isChecked()) {
        ErrorBox::guard([] { SetAutoRun(QLatin1String(AutoRunName), QCoreApplication::applicationFilePath(), false); });
        return;
    }
    const bool removed = ErrorBox::guard([this] {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), RemoveAutoRun(QLatin1String(AutoRunName)),
                        QMessageBox::Ok, this);
        box.exec();
    });
    // An entry that could not be removed still runs at login: the box keeps saying so, and
    // ticking it back must not rewrite the entry.
    if (!removed) {
        const QSignalBlocker quiet(CheckBox1);
        CheckBox1->setChecked(true);
    }
}

void TOptionsForm::BitBtn1Click()
{
    if (FontDialog1->exec() != QDialog::Accepted)
        return;
    if (m_targets.setNoteFont)
        m_targets.setNoteFont(FontDialog1->chosenFont(), FontDialog1->chosenColor());
}

void TOptionsForm::PegtopTrackBar1Change()
{
    setWindowOpacity(opacityFor(PegtopTrackBar1->value()));
}

void TOptionsForm::FormClose()
{
    UserSettings settings = m_read;
    settings.rightCorner = CheckBox2->isChecked();
    SettingsFont::fromFont(FontDialog1->chosenFont(), settings);
    settings.color = FontDialog1->chosenColor();
    settings.intensity = PegtopTrackBar1->value();
    // A failed write is shown; the watcher runs again all the same.
    ErrorBox::guard([&] {
        settings.write(SettingsFileName, [&] {
            if (m_targets.setRightCorner)
                m_targets.setRightCorner(settings.rightCorner);
        });
    });
    const QString syncFolder = QDir::fromNativeSeparators(SyncFolderEdit->text().trimmed());
    if (syncFolder != m_syncFolder) {
        const bool written = ErrorBox::guard([&] { SyncSettings::setFolder(SettingsFileName, syncFolder); });
        if (written && m_targets.setSyncFolder)
            m_targets.setSyncFolder(syncFolder);
    }
    m_targets.watcherTimer->start();
}

void TOptionsForm::done(int result)
{
    // Every way of closing ends here: the close box, Escape, or code.
    if (!m_closed) {
        m_closed = true;
        FormClose();
    }
    QDialog::done(result);
}

void ShowOptions(const OptionsTargets &targets)
{
    TOptionsForm form(targets);
    form.exec();
}
