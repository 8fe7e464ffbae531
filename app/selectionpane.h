#ifndef KILNWORTH_SELECTIONPANE_H
#define KILNWORTH_SELECTIONPANE_H

#include "client/catalogue/catalogueresult.h"
#include "client/job/jobrequest.h"
#include "client/catalogue/uupbuild.h"

#include <QJsonObject>
#include <QWidget>

class BuildTableModel;
class BuildTableView;
class ElidingLabel;
class FluentCombo;
class QBoxLayout;
class QCheckBox;
class QFormLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;
class CatalogueClient;

// Makes every layout in and under a widget measure again at once. Layouts
// keep what they measured last until the event loop runs; size hints read
// right after a change of arrangement would otherwise be the old ones.
void remeasureLayouts(QWidget *root);

// What the user chooses for an ISO: the build list with its filters, the
// language and edition the chosen build offers, the options and the output
// folder, remembered between runs. It asks the client for the lists it
// shows and turns the choice into a JobRequest.
//
// The build list on one side, the options on the other: stacked on a screen
// tall enough for it; side by side where the screen is too short to stack
// them (a small laptop, a high scale factor), so that every control stays in
// view without scrolling.
class SelectionPane : public QWidget
{
    Q_OBJECT

public:
    enum class Arrangement { Stacked, SideBySide };

    explicit SelectionPane(CatalogueClient *client, QWidget *parent = nullptr);

    // A row of the window's own under the options (the work folder, the proxy).
    void addOptionRow(const QString &label, QLayout *row);
    // The Start and Cancel row: under the options when stacked, under the
    // list side by side, where the options column is the taller one.
    void setActions(QWidget *actions);

    Arrangement arrangement() const { return current; }
    void setArrangement(Arrangement arrangement);
    // The fewest rows the build list shows, however the window is sized.
    void setListRows(int rows);
    int listRowHeight() const;
    // Tighter gaps for a short screen.
    void setTight(bool tight);

    UupBuild chosenBuild() const { return chosen; }
    // The choice as a request; false, with what to tell the user, while it
    // is not complete.
    bool request(JobRequest *request, QString *title, QString *problem) const;
    // Shows a job's request as the choice: the job followed after a restart
    // is the one on screen. Its build is chosen once the list holds it.
    void showRequest(const JobRequest &request);
    // A request in one line: build, architecture, language and every
    // edition it makes.
    static QString requestSummary(const JobRequest &request);

private:
    // Where a language or edition list stands; what Start may do follows it.
    enum class ListState { Idle, Loading, Loaded, Failed };

    void buildList(QVBoxLayout *column);
    void buildOptions(QVBoxLayout *column);
    void loadSettings();
    void onBuilds(const QList<UupBuild> &builds);
    void onFilter();
    // The user's pick of a row: a click, an arrow key, Enter.
    void onRowChosen(int row);
    void showChosenRow();
    void clearChoice();
    void onLangs(const QStringList &codes, const QJsonObject &fancy, const QString &uuid);
    void onLangsFailed(const QString &uuid, const CatalogueResult &result);
    void onLangChanged();
    void onEditions(const QStringList &codes, const QJsonObject &fancy, const QString &uuid, const QString &lang);
    void onEditionsFailed(const QString &uuid, const QString &lang, const CatalogueResult &result);
    void setListState(FluentCombo *combo, ListState state);
    void fillCodeCombo(FluentCombo *combo, const QStringList &codes, const QJsonObject &fancy,
                       const QStringList &preferred);
    void onBrowse();
    // The other base editions and the derived ones the ISO holds besides the
    // edition box's choice, kept to what the build and that choice allow.
    void keepOfferedEditions();
    void showEditionsSummary();
    // The line under the list: the chosen build and the further editions
    // Start makes with it; a restored job's request until its build is listed.
    void showSummary();
    void onMoreEditions();

    CatalogueClient *client = nullptr;
    BuildTableModel *model = nullptr;
    UupBuild chosen;
    QString pendingUuid; // a restored job's build, chosen when the list has it
    JobRequest restored;  // its editions, shown once its lists are in
    QStringList alsoBases;
    QStringList extras;
    ListState langState = ListState::Idle;
    ListState editionState = ListState::Idle;
    // Empty until the user picks one: then the system's language decides.
    QString preferredLanguage;
    QString preferredEdition = QStringLiteral("PROFESSIONAL");

    QBoxLayout *columns = nullptr;
    QVBoxLayout *listColumn = nullptr;
    QVBoxLayout *optionsColumn = nullptr;
    QFormLayout *form = nullptr;
    QBoxLayout *checks = nullptr;
    QWidget *actionsRow = nullptr;
    FluentCombo *archCombo = nullptr;
    QLineEdit *searchEdit = nullptr;
    QLabel *matchLabel = nullptr;
    BuildTableView *table = nullptr;
    ElidingLabel *selectedLabel = nullptr;
    FluentCombo *langCombo = nullptr;
    FluentCombo *editionCombo = nullptr;
    QPushButton *moreEditionsButton = nullptr;
    QCheckBox *updatesCheck = nullptr;
    QCheckBox *esdCheck = nullptr;
    QLineEdit *outputEdit = nullptr;
    Arrangement current = Arrangement::Stacked;
};

#endif
