// What the window remembers between runs: the output folder, the filters and
// preferences the user chose, and where the window was.
#include "app/mainwindow.h"

#include "chrome/fluentcombo.h"
#include "chrome/windowgeometry.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QTableWidget>

namespace {

const QString OutputKey = QStringLiteral("outputDirectory");
const QString ArchitectureKey = QStringLiteral("architectureFilter");
const QString LanguageKey = QStringLiteral("language");
const QString EditionKey = QStringLiteral("edition");
const QString UpdatesKey = QStringLiteral("integrateUpdates");
const QString EsdKey = QStringLiteral("useEsd");
const QString GeometryKey = QStringLiteral("geometry");
const QString MaximizedKey = QStringLiteral("maximized");

const QSize PreferredSize(1220, 860);
const QSize WantedMinimum(900, 620);

void store(const QString &key, const QVariant &value)
{
    QSettings().setValue(key, value);
}

} // namespace

void MainWindow::loadSettings()
{
    const QSettings settings;
    const QString output = settings.value(OutputKey).toString();
    if (!output.trimmed().isEmpty())
        outputEdit->setText(output);
    const int architecture = archCombo->findData(settings.value(ArchitectureKey).toString());
    if (architecture >= 0)
        archCombo->setCurrentIndex(architecture);
    preferredLanguage = settings.value(LanguageKey, preferredLanguage).toString();
    preferredEdition = settings.value(EditionKey, preferredEdition).toString();
    updatesCheck->setChecked(settings.value(UpdatesKey, updatesCheck->isChecked()).toBool());
    esdCheck->setChecked(settings.value(EsdKey, esdCheck->isChecked()).toBool());
    placeWindow(settings.value(GeometryKey).toRect(), settings.value(MaximizedKey).toBool());

    // Written as they change, so that nothing depends on a clean exit. The
    // language and edition follow the user's picks only: a list that lacks
    // the preferred code falls back to its first entry without forgetting it.
    connect(outputEdit, &QLineEdit::textChanged, this,
            [](const QString &text) { store(OutputKey, text.trimmed()); });
    connect(archCombo, &QComboBox::currentIndexChanged, this,
            [this]() { store(ArchitectureKey, archCombo->currentData()); });
    // A list that shows only its loading or failure note has no code to keep.
    connect(langCombo, &QComboBox::activated, this, [this]() {
        const QString code = langCombo->currentData().toString();
        if (code.isEmpty())
            return;
        preferredLanguage = code;
        store(LanguageKey, preferredLanguage);
    });
    connect(editionCombo, &QComboBox::activated, this, [this]() {
        const QString code = editionCombo->currentData().toString();
        if (code.isEmpty())
            return;
        preferredEdition = code;
        store(EditionKey, preferredEdition);
    });
    connect(updatesCheck, &QCheckBox::toggled, this, [](bool on) { store(UpdatesKey, on); });
    connect(esdCheck, &QCheckBox::toggled, this, [](bool on) { store(EsdKey, on); });
}

void MainWindow::placeWindow(const QRect &saved, bool maximized)
{
    QScreen *screen = saved.isValid() ? QGuiApplication::screenAt(saved.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Logical pixels: a scaled screen offers less room, and the window stays
    // within it.
    const QRect available = screen->availableGeometry();
    ensurePolished();
    // The build list never shrinks below two rows, at any size.
    QHeaderView *header = buildTable->horizontalHeader();
    buildTable->setMinimumHeight(header->sizeHint().height() + 2 * buildTable->verticalHeader()->defaultSectionSize()
                                 + 2 * buildTable->frameWidth());
    // What the layout needs with the top pane unscrolled: the window's own
    // minimum where the screen allows it; only a shorter screen scrolls.
    QSize needed = minimumSizeHint();
    auto *topScroll = findChild<QScrollArea *>(QStringLiteral("topScroll"));
    QWidget *topPane = topScroll ? topScroll->widget() : nullptr;
    if (topPane)
        needed.rheight() += qMax(0, topPane->minimumSizeHint().height() - topScroll->minimumSizeHint().height());
    // Where the whole pane fits, the splitter may not squeeze it into
    // scrolling either.
    if (topPane && needed.height() <= available.height()) {
        topScroll->setMinimumHeight(topPane->minimumSizeHint().height());
        needed = needed.expandedTo(minimumSizeHint());
    }
    setMinimumSize(WindowGeometry::boundedMinimum(WantedMinimum, needed, available.size()));
    const QRect start = WindowGeometry::startGeometry(available, PreferredSize, saved);
    setGeometry(start);
    // A window shorter than the preferred one takes the difference from the
    // log (down to its minimum), so that the build list keeps its rows.
    if (auto *splitter = findChild<QSplitter *>()) {
        const int shortfall = PreferredSize.height() - start.height();
        if (shortfall > 0)
            splitter->setSizes({ 610, qMax(1, 250 - 2 * shortfall) });
    }
    if (maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::saveWindowPlacement()
{
    // The normal rectangle, also when the window closes maximized: the one
    // the glide started from, or the one the system keeps.
    QRect normal = geometry();
    if (isMaximized() || isMinimized() || isFullScreen())
        normal = isMaximized() && savedGeometry.isValid() ? savedGeometry : normalGeometry();
    QSettings settings;
    if (normal.isValid())
        settings.setValue(GeometryKey, normal);
    settings.setValue(MaximizedKey, isMaximized());
}
