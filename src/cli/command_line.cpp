/*
 * Turns the program's arguments into a CommandLine: help or the version printed and answered; a
 * refusal, with its reason on standard error and exit code 2; the wizard, with a folder when one
 * was given; or a BatchRequest for --ausgabe or --pruefen. ParseCommandLine registers every
 * option, including Qt's own as hidden ones, with a QCommandLineParser and parses. It then checks
 * values first and combinations after, and only then builds the request. ReadListOptions, declared
 * ahead and defined at the end, copies the list options given onto ListOptions that start from
 * core::DefaultListOptions(). The export output table supplies the keys, the help texts, the
 * lookup by key or suffix and which outputs are laid out.
 */
#include "cli/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <vector>

#include "export/output_table.h"

namespace spurfix::cli {

namespace {

// The length is passed explicitly, so the view needs no terminating zero.
QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The output keys, as the help lists them: "txt, m3u, pdf, kopie oder iso".
QString OutputKeys() {
    QStringList keys;
    for (const exporting::OutputEntry& entry : exporting::Outputs()) {
        keys << Text(entry.key);
    }
    // All keys but the last are joined with commas, and "oder" goes before the last: keys txt, m3u
    // and pdf give "txt, m3u oder pdf".
    const QString last = keys.takeLast();
    return keys.join(QStringLiteral(", ")) + QStringLiteral(" oder ") + last;
}

// Each output table entry becomes "key: choice", and the entries are joined with "; " inside the
// sentence. The --format help therefore always lists what the table holds.
QString OutputHelp() {
    QStringList parts;
    for (const exporting::OutputEntry& entry : exporting::Outputs()) {
        parts << QStringLiteral("%1: %2").arg(Text(entry.key), Text(entry.choice));
    }
    return QStringLiteral("Was geschrieben wird (%1); ohne diese Option nach der Endung des ZIELs.")
        .arg(parts.join(QStringLiteral("; ")));
}

// An option of the list: its name, what it takes and what it says in the help.
struct ListOption {
    QCommandLineOption option;
    // Values are compared exactly as given, so "Ein" is refused where "ein" is expected.
    QStringList values;  // the values it takes; empty: any text
};

// Sets `options` from the list's options given; what is refused, or "".
QString ReadListOptions(const QCommandLineParser& parser, ListOptions& options);

}  // namespace

// Nothing is read until all options are registered. Once parsing succeeds, the checks run in a
// fixed order: help, version, the number of folders, the list values, the format key, the layout,
// then the combinations of options. The first failing check ends the call through refuse.
CommandLine ParseCommandLine(const QCoreApplication& application) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Spurfix liest die Lieder einer MP3-CD oder eines Verzeichnisses ein, macht aus jedem "
        "Dateinamen einen Liedtitel, nummeriert die Lieder und gibt die Liste aus. Mit "
        "--ausgabe erledigt es alles ohne Fenster und ohne grafische Anzeige, mit denselben "
        "Optionen wie der Assistent; jede Ausgabe geht auch so: Textdatei, Wiedergabeliste "
        "(M3U), CD-Einleger (PDF), nummerierte Kopie und CD-Abbild (ISO)."));
    // Help and version each have a short and a long name; both are answered with exit code 0
    // before any other check.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Zeigt diese Hilfe an."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Zeigt die Version an."));
    parser.addOption(help);
    parser.addOption(version);
    const QCommandLineOption output(
        {QStringLiteral("o"), QStringLiteral("ausgabe")},
        QStringLiteral("Liest VERZEICHNIS ohne Fenster ein und schreibt nach ZIEL: eine Datei, "
                       "für die nummerierte Kopie ein leeres oder neues Verzeichnis."),
        QStringLiteral("ZIEL"));
    // The help text comes from the output table, so a new output appears in --help without a
    // change here.
    const QCommandLineOption format(QStringLiteral("format"), OutputHelp(), QStringLiteral("ART"));
    const QCommandLineOption layout(
        QStringLiteral("anordnung"),
        QStringLiteral("Für die Kopie und das CD-Abbild: verzeichnisse (mit Verzeichnissen, die "
                       "Voreinstellung) oder flach (alle Lieder in einem Verzeichnis)."),
        QStringLiteral("ANORDNUNG"));
    const QCommandLineOption prepare(
        QStringLiteral("aufbereiten"),
        QStringLiteral("Für die Kopie und das CD-Abbild: für ältere Spieler aufbereiten (Tags als "
                       "ID3v2.3 mit ID3v1 und den Titeln der Liste, große Bilder verkleinert, "
                       "APE-Tags entfernt, Dateien, die keine MP3 sind, weggelassen)."));
    const QCommandLineOption check(
        QStringLiteral("pruefen"),
        QStringLiteral("Prüft die Lieder von VERZEICHNIS, worüber Spieler stolpern, und nennt je "
                       "Lied eine Zeile mit den Gründen; Rückgabewert 0 ohne Befund, 1 mit."));
    parser.addOption(output);
    parser.addOption(format);
    parser.addOption(layout);
    parser.addOption(prepare);
    parser.addOption(check);

    // This one list serves every on/off option: the values check and onOffValue both rely on
    // exactly "ein" and "aus".
    const QStringList onOff{QStringLiteral("ein"), QStringLiteral("aus")};
    // Every list option takes a value, so "--nur-titel" alone is a parse error and "--nur-titel
    // ein" is not.
    auto choice = [](const char* name, const QString& text, const char* valueName) {
        return QCommandLineOption(QString::fromLatin1(name), text, QString::fromLatin1(valueName));
    };
    // This vector is walked three times: to register, to check values, and to learn whether any
    // list option was set. ReadListOptions finds the same options by their name strings, so a
    // renamed option must be renamed there too.
    std::vector<ListOption> listOptions = {
        {choice("erweiterung-entfernen",
                QStringLiteral("Erweiterung entfernen: ein (Voreinstellung) oder aus."), "EIN|AUS"),
         onOff},
        {choice("tracknummern-entfernen",
                QStringLiteral("Tracknummern entfernen: ein (Voreinstellung) oder aus."),
                "EIN|AUS"),
         onOff},
        {choice("nur-titel", QStringLiteral("Nur Titel listen: ein oder aus (Voreinstellung)."),
                "EIN|AUS"),
         onOff},
        {choice("dateien",
                QStringLiteral(
                    "Welche Dateien gelistet werden: mp3 (nur MP3-Dateien, die Voreinstellung), "
                    "alle, oder gewaehlt (nur die mit einer Endung aus --endungen)."),
                "AUSWAHL"),
         {QStringLiteral("mp3"), QStringLiteral("alle"), QStringLiteral("gewaehlt")}},
        {choice("endungen",
                QStringLiteral("Die gewählten Endungen, durch Kommas getrennt (Voreinstellung: "
                               "mp3,wav,jpg,jpeg,mpg,avi); bedeutet --dateien gewaehlt."),
                "LISTE"),
         {}},
        {choice("titel-aus-tags",
                QStringLiteral("Titel aus den Tags der Lieder: ein oder aus (Voreinstellung)."),
                "EIN|AUS"),
         onOff},
        {choice("tag-vorlage",
                QStringLiteral("Die Vorlage für Titel aus den Tags, etwa \"%INTERPRET% - %TITEL%\" "
                               "(die Voreinstellung)."),
                "TEXT"),
         {}},
        {choice("spieldauer",
                QStringLiteral("Spieldauer der Lieder zeigen: ein oder aus (Voreinstellung)."),
                "EIN|AUS"),
         onOff},
        {choice("pruefung",
                QStringLiteral("Wenn Tags oder Spieldauern gelesen werden, jedes Lied prüfen, "
                               "worüber Spieler stolpern: ein (Voreinstellung) oder aus."),
                "EIN|AUS"),
         onOff},
        {choice("ueberschriften",
                QStringLiteral(
                    "Verzeichnisse nach der Vorlage einfügen: ein (Voreinstellung) oder aus."),
                "EIN|AUS"),
         onOff},
        {choice("vorlage",
                QStringLiteral("Die Vorlage der Verzeichnisüberschriften, etwa \"[%NAME%]\" (die "
                               "Voreinstellung); dazu %PFAD%, %NR% und %DAUER%."),
                "TEXT"),
         {}},
        {choice("nummerieren",
                QStringLiteral("Dateien nummerieren: ein (Voreinstellung) oder aus."), "EIN|AUS"),
         onOff},
        {choice("zaehlung",
                QStringLiteral("Nummerierung: gesamt (global, die Voreinstellung) oder verzeichnis "
                               "(pro Verzeichnis)."),
                "ZAEHLUNG"),
         {QStringLiteral("gesamt"), QStringLiteral("verzeichnis")}},
        {choice(
             "sortieren",
             QStringLiteral("Verzeichnisse und Dateien sortieren: ein (Voreinstellung) oder aus."),
             "EIN|AUS"),
         onOff},
        {choice(
             "reihenfolge",
             QStringLiteral(
                 "Die Reihenfolge der Liste: eingelesen (wie eingelesen, die Voreinstellung), "
                 "ordner (CD-Spieler: Ordner für Ordner) oder ebene (Autoradio: Ebene für Ebene)."),
             "REIHENFOLGE"),
         {QStringLiteral("eingelesen"), QStringLiteral("ordner"), QStringLiteral("ebene")}},
        {choice("namen",
                QStringLiteral("Welche Namen einer CD der Spieler liest, für die Reihenfolge "
                               "ordner und ebene: joliet (lange Namen, die Voreinstellung) oder "
                               "iso (kurze Namen, ISO 9660)."),
                "NAMEN"),
         {QStringLiteral("joliet"), QStringLiteral("iso")}},
    };
    for (const ListOption& listOption : listOptions) {
        parser.addOption(listOption.option);
    }
    // Qt's own options, as every Qt program takes them: the application has acted on
    // them, and not all of them leave the arguments. Known here, they are no error.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Giving each of these a value name makes the parser take the following argument as its value.
    // "-style fusion" then sets nothing positional and is not taken as the folder.
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
          "qwindowicon", "qwindowtitle", "qmljsdebugger", "session", "display", "geometry", "style",
          "stylesheet", "name", "title", "visual"}) {
        QCommandLineOption qtOption(QString::fromLatin1(name), {}, QStringLiteral("wert"));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    // These Qt options are switches, so they take no value.
    for (const char* name : {"reverse", "widgetcount", "testability", "nograb", "dograb", "sync"}) {
        QCommandLineOption qtOption(QString::fromLatin1(name));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    parser.addPositionalArgument(
        QStringLiteral("VERZEICHNIS"),
        QStringLiteral("Das Verzeichnis, das eingelesen werden soll (wahlweise)."),
        QStringLiteral("[VERZEICHNIS]"));

    // The result starts out as the wizard with no folder: not answered, exit code 0, no batch.
    CommandLine result;
    // Prints the message, marks the call as answered with exit code 2 and returns a copy of the
    // result. Each refusal is a single return statement.
    auto refuse = [&](const QString& message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        result.answered = true;
        result.exitCode = 2;
        return result;
    };
    // Parsing fails on an unknown option or a missing value, and Qt's error text is printed as it
    // stands.
    if (!parser.parse(application.arguments())) {
        return refuse(parser.errorText());
    }
    if (parser.isSet(help)) {
        std::printf("%s", qPrintable(parser.helpText()));
        result.answered = true;
        return result;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        result.answered = true;
        return result;
    }
    const QStringList folders = parser.positionalArguments();
    // A second positional argument is refused rather than ignored; zero or one folder is fine.
    if (folders.size() > 1) {
        return refuse(QStringLiteral("Bitte nur ein Verzeichnis angeben."));
    }
    if (!folders.isEmpty()) {
        result.folder = folders.constFirst();
    }

    // Every value is checked, with or without --ausgabe.
    for (const ListOption& listOption : listOptions) {
        const QString name = listOption.option.names().constFirst();
        // Only options with a fixed value list are checked here. Free text such as --endungen or
        // --vorlage passes. For example, "--zaehlung jahr" is refused with "Unbekannter Wert für
        // --zaehlung: jahr (gesamt, verzeichnis)."
        if (parser.isSet(listOption.option) && !listOption.values.isEmpty() &&
            !listOption.values.contains(parser.value(listOption.option))) {
            return refuse(QStringLiteral("Unbekannter Wert für --%1: %2 (%3).")
                              .arg(name, parser.value(listOption.option),
                                   listOption.values.join(QStringLiteral(", "))));
        }
    }
    // An empty value means --format was not given; the kind is then decided later from the
    // target's suffix.
    const QString chosenFormat = parser.value(format);
    const exporting::OutputEntry* chosenOutput = nullptr;
    if (!chosenFormat.isEmpty()) {
        chosenOutput = exporting::OutputByKey(chosenFormat.toStdString());
        if (chosenOutput == nullptr) {
            return refuse(QStringLiteral("Unbekannte Art der Liste: %1 (%2).")
                              .arg(chosenFormat, OutputKeys()));
        }
    }
    // --anordnung is not among the list options, so its two values are checked here by hand.
    const QString chosenLayout = parser.value(layout);
    if (!chosenLayout.isEmpty() && chosenLayout != QStringLiteral("verzeichnisse") &&
        chosenLayout != QStringLiteral("flach")) {
        return refuse(QStringLiteral("Unbekannte Anordnung: %1 (verzeichnisse oder flach).")
                          .arg(chosenLayout));
    }

    // Any list option set counts, whatever its value: "--sortieren ein" alone still needs
    // --ausgabe or --pruefen.
    bool anyListOption = false;
    for (const ListOption& listOption : listOptions) {
        anyListOption = anyListOption || parser.isSet(listOption.option);
    }
    const bool anyOutputOption =
        parser.isSet(format) || parser.isSet(layout) || parser.isSet(prepare);
    // --pruefen writes nothing, so it is refused together with --ausgabe, and also with the output
    // options below.
    if (parser.isSet(check) && parser.isSet(output)) {
        return refuse(QStringLiteral("--pruefen und --ausgabe gehen nicht zusammen."));
    }
    if (parser.isSet(check) && anyOutputOption) {
        return refuse(
            QStringLiteral("--format, --anordnung und --aufbereiten gelten nur mit "
                           "--ausgabe."));
    }
    // Without --ausgabe or --pruefen the wizard runs. Any list or output option is then refused,
    // so it is never silently dropped.
    if (!parser.isSet(output) && !parser.isSet(check)) {
        if (anyListOption || anyOutputOption) {
            return refuse(QStringLiteral("Die Optionen der Liste gelten nur mit --ausgabe."));
        }
        return result;
    }
    // The window can ask for a folder, but a batch cannot, so here the folder is required.
    if (!result.folder) {
        return refuse(QStringLiteral("Bitte das Verzeichnis angeben, das eingelesen werden soll."));
    }

    BatchRequest request;
    // A relative folder is resolved against the working directory and cleaned: "musik/../cd" run
    // from /daten becomes /daten/cd. The shown form stays a QString, while the form used for
    // reading is file-system bytes.
    const QString folder = QDir::cleanPath(QFileInfo(*result.folder).absoluteFilePath());
    request.folderShown = folder;
    request.folder = QFile::encodeName(folder).toStdString();
    request.checkOnly = parser.isSet(check);
    // The check reads no target and no output options; only the list options apply, and the
    // request is complete once they are read.
    if (request.checkOnly) {
        if (const QString refused = ReadListOptions(parser, request.options); !refused.isEmpty()) {
            return refuse(refused);
        }
        result.batch = std::move(request);
        return result;
    }
    const QString target = parser.value(output);
    request.target = QFile::encodeName(target).toStdString();
    // Without --format, the kind follows the suffix after the last dot: "liste.m3u" gives m3u, and
    // "a.tar.gz" gives "gz". A target with no suffix, or with an unknown one, is refused.
    if (chosenOutput == nullptr) {
        // The kind follows the target's suffix; a suffix that names no output is never
        // written as some other kind.
        chosenOutput = exporting::OutputBySuffix(QFileInfo(target).suffix().toStdString());
        if (chosenOutput == nullptr) {
            return refuse(QStringLiteral("„%1“ nennt keine Art der Ausgabe: Bitte --format angeben "
                                         "(%2).")
                              .arg(target, OutputKeys()));
        }
    }
    // The kind is set before the layout check, which asks the chosen entry whether it is laid out.
    request.output.kind = chosenOutput->kind;
    if (!chosenLayout.isEmpty() && !chosenOutput->laidOut) {
        return refuse(QStringLiteral("--anordnung gilt nur für die Kopie und das CD-Abbild."));
    }
    // An empty layout and "verzeichnisse" both give Folders; only "flach" gives OneFolder.
    request.output.layout = chosenLayout == QStringLiteral("flach")
                                ? exporting::CopyLayout::OneFolder
                                : exporting::CopyLayout::Folders;
    if (parser.isSet(prepare) && !chosenOutput->laidOut) {
        return refuse(QStringLiteral("--aufbereiten gilt nur für die Kopie und das CD-Abbild."));
    }
    request.output.forOldPlayers = parser.isSet(prepare);
    // The list options are read last, so a refusal from them comes only after all output checks
    // have passed.
    if (const QString refused = ReadListOptions(parser, request.options); !refused.isEmpty()) {
        return refuse(refused);
    }
    result.batch = std::move(request);
    return result;
}

namespace {

// Only options that were given change a field; the others keep what the caller set, which here is
// the default list options. The name strings must match those registered in ParseCommandLine.
QString ReadListOptions(const QCommandLineParser& parser, ListOptions& options) {
    const auto value = [&](const char* name) { return parser.value(QString::fromLatin1(name)); };
    const auto isSet = [&](const char* name) { return parser.isSet(QString::fromLatin1(name)); };
    // Values were already checked, so "ein" gives true and the only other value, "aus", gives
    // false.
    const auto onOffValue = [&](const char* name, bool& field) {
        if (isSet(name)) {
            field = value(name) == QStringLiteral("ein");
        }
    };
    onOffValue("erweiterung-entfernen", options.withoutExtension);
    onOffValue("tracknummern-entfernen", options.withoutTrackNumber);
    onOffValue("nur-titel", options.justTitle);
    onOffValue("titel-aus-tags", options.titlesFromTags);
    onOffValue("spieldauer", options.showPlayingTimes);
    onOffValue("pruefung", options.checkSongs);
    onOffValue("ueberschriften", options.folderLabels);
    onOffValue("nummerieren", options.numbering);
    onOffValue("sortieren", options.sort);
    if (isSet("dateien")) {
        const QString files = value("dateien");
        // "mp3", the remaining checked value, falls through to Mp3Only.
        options.filter = files == QStringLiteral("alle")       ? FileFilter::AllFiles
                         : files == QStringLiteral("gewaehlt") ? FileFilter::ChosenExtensions
                                                               : FileFilter::Mp3Only;
    }
    if (isSet("endungen")) {
        // --endungen implies gewaehlt. It is refused only when --dateien names a different choice:
        // "--dateien alle --endungen flac" is refused, while "--endungen flac" alone selects
        // gewaehlt.
        if (isSet("dateien") && options.filter != FileFilter::ChosenExtensions) {
            return QStringLiteral("--endungen gilt nur mit --dateien gewaehlt.");
        }
        options.filter = FileFilter::ChosenExtensions;
        // The given list replaces the default extensions entirely, and each extension given is
        // marked as chosen.
        options.allowedExtensions.clear();
        for (QString extension : value("endungen").split(QLatin1Char(','))) {
            // ".flac" means "flac", as in the window.
            if (extension.startsWith(QLatin1Char('.'))) {
                extension.remove(0, 1);
            }
            // Extensions and the folder label template are stored as local 8-bit bytes, while the
            // tag title template is stored as UTF-8.
            options.allowedExtensions.push_back({extension.toLocal8Bit().toStdString(), true});
        }
    }
    if (isSet("tag-vorlage")) {
        options.tagTitleTemplate = value("tag-vorlage").toUtf8().toStdString();
    }
    if (isSet("vorlage")) {
        options.labelTemplate = value("vorlage").toLocal8Bit().toStdString();
    }
    if (isSet("zaehlung")) {
        // Only "verzeichnis" counts per folder; "gesamt" keeps one count for the whole list.
        options.countPerFolder = value("zaehlung") == QStringLiteral("verzeichnis");
    }
    if (isSet("reihenfolge")) {
        const QString order = value("reihenfolge");
        // "eingelesen" falls through to AsRead.
        options.order = order == QStringLiteral("ordner")  ? PlayOrder::FolderByFolder
                        : order == QStringLiteral("ebene") ? PlayOrder::LevelByLevel
                                                           : PlayOrder::AsRead;
    }
    if (isSet("namen")) {
        options.nameTree =
            value("namen") == QStringLiteral("iso") ? NameTree::Iso9660 : NameTree::Joliet;
    }
    // An empty string tells the caller that nothing was refused.
    return {};
}

}  // namespace

}  // namespace spurfix::cli
