<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>AutoRun</name>
    <message>
        <source>Failed to set data for &apos;%1&apos;</source>
        <translation>Der Autostart-Eintrag „%1“ konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Key not found</source>
        <translation>Kein Autostart-Ordner vorhanden</translation>
    </message>
    <message>
        <source>Removed: %1</source>
        <translation>Entfernt: %1</translation>
    </message>
    <message>
        <source>Failed to remove &apos;%1&apos;: %2: %3
%1 still starts at login.</source>
        <translation>„%1“ konnte nicht entfernt werden: %2: %3
%1 startet weiterhin bei der Anmeldung.</translation>
    </message>
    <message>
        <source>Not found: %1</source>
        <translation>Nicht gefunden: %1</translation>
    </message>
</context>
<context>
    <name>BackupLinkReader</name>
    <message>
        <source>%1 is not a backup of the links: %2</source>
        <translation>%1 ist keine Sicherung der Links: %2</translation>
    </message>
    <message>
        <source>it is not an SQLite database</source>
        <translation>sie ist keine SQLite-Datenbank</translation>
    </message>
    <message>
        <source>it holds no table %1</source>
        <translation>sie enthält keine Tabelle %1</translation>
    </message>
    <message>
        <source>its table %1 has no column %2</source>
        <translation>ihrer Tabelle %1 fehlt die Spalte %2</translation>
    </message>
</context>
<context>
    <name>BrowserSide</name>
    <message>
        <source>No IE Open</source>
        <translation>Kein IE geöffnet</translation>
    </message>
    <message>
        <source>This is Internet Explorer Data</source>
        <translation>Notiz aus dem Internet Explorer</translation>
    </message>
    <message>
        <source>No FireFox Open</source>
        <translation>Kein FireFox geöffnet</translation>
    </message>
    <message>
        <source>This is Fire Fox Data</source>
        <translation>Notiz aus Fire Fox</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>--add needs the address of a page.</source>
        <translation>--add braucht die Adresse einer Seite.</translation>
    </message>
    <message>
        <source>the address given to --add holds a control character; nothing was noted.</source>
        <translation>die Adresse für --add enthält ein Steuerzeichen; es wurde nichts notiert.</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Diese Hilfe anzeigen.</translation>
    </message>
    <message>
        <source>Show the version.</source>
        <translation>Die Version anzeigen.</translation>
    </message>
    <message>
        <source>With --add: the page&apos;s title, put in the link&apos;s comment.</source>
        <translation>Mit --add: der Titel der Seite, er kommt in den Kommentar des Links.</translation>
    </message>
    <message>
        <source>--title goes with --add.</source>
        <translation>--title gibt es nur zusammen mit --add.</translation>
    </message>
    <message>
        <source>Shows a note when a browser opens a web address that has one. A tray program: it runs
until Exit is chosen in its tray menu. Other arguments are ignored.

With --add the link editor opens for the page in the running copy (or in this one, which
then goes on running): a new link, or the stored link with that address. Nothing is
stored until OK is pressed there. With --import the running copy (or this one) reads the
file and tells what it would add or change; nothing is stored until that is confirmed.</source>
        <translation>Zeigt eine Notiz, wenn ein Browser eine Webadresse öffnet, zu der es eine gibt. Ein Programm
im Infobereich: Es läuft, bis in seinem Menü „Beenden“ gewählt wird. Andere Argumente werden
nicht beachtet.

Mit --add öffnet sich der Link-Editor für die Seite in der laufenden Instanz (oder in dieser,
die dann weiterläuft): für einen neuen Link oder den gespeicherten Link mit dieser Adresse.
Gespeichert wird erst, wenn dort OK gedrückt wird. Mit --import liest die laufende Instanz
(oder diese) die Datei und sagt, was sie hinzufügen oder ändern würde; gespeichert wird erst,
wenn das bestätigt ist.</translation>
    </message>
    <message>
        <source>Note the page at &lt;url&gt;: the link editor opens with it. An address longer than %1 characters becomes the site link of its first %2 and &quot;*&quot;, which covers the page.</source>
        <translation>Die Seite unter &lt;url&gt; notieren: Der Link-Editor öffnet sich mit ihr. Eine Adresse mit mehr als %1 Zeichen wird zum Site-Link aus ihren ersten %2 Zeichen und „*“, der die Seite abdeckt.</translation>
    </message>
    <message>
        <source>Import the links of &lt;file&gt;, an XML export or a backup&apos;s LinkData.mdb, into the running copy (or this one): a summary shows first, and nothing is stored until it is confirmed there.</source>
        <translation>Die Links aus &lt;file&gt;, einem XML-Export oder der LinkData.mdb einer Sicherung, in die laufende Kopie (oder diese) übernehmen: zuerst erscheint eine Übersicht, gespeichert wird erst, wenn sie dort bestätigt ist.</translation>
    </message>
    <message>
        <source>--import and --add go one at a time.</source>
        <translation>--import und --add gehen nur einzeln.</translation>
    </message>
    <message>
        <source>--import needs the file to import.</source>
        <translation>--import braucht die Datei, die übernommen werden soll.</translation>
    </message>
    <message>
        <source>the file given to --import holds a control character in its name.</source>
        <translation>der Name der Datei für --import enthält ein Steuerzeichen.</translation>
    </message>
    <message>
        <source>Sync the links through &lt;dir&gt;, a folder that a sync tool keeps the same on each of your computers (kept in the settings, as Options&apos; Sync folder); an empty &lt;dir&gt; turns syncing off.</source>
        <translation>Die Links über &lt;dir&gt; abgleichen, einen Ordner, den ein Sync-Programm auf jedem Ihrer Computer gleich hält (in den Einstellungen gespeichert, wie der Sync-Ordner der Optionen); ein leeres &lt;dir&gt; schaltet den Abgleich aus.</translation>
    </message>
</context>
<context>
    <name>DatabaseError</name>
    <message>
        <source>Another program kept the link table busy for more than %1 seconds; nothing was changed. Please try again.</source>
        <translation>Ein anderes Programm hat die Link-Tabelle länger als %1 Sekunden belegt; es wurde nichts geändert. Bitte versuchen Sie es noch einmal.</translation>
    </message>
</context>
<context>
    <name>FontColorDialog</name>
    <message>
        <source>Note Font</source>
        <translation>Schrift der Notiz</translation>
    </message>
    <message>
        <source>&amp;Colour:</source>
        <translation>&amp;Farbe:</translation>
    </message>
    <message>
        <source>Colour of the note text</source>
        <translation>Farbe des Notiztexts</translation>
    </message>
    <message>
        <source>&amp;Default</source>
        <translation>&amp;Standard</translation>
    </message>
    <message>
        <source>The desktop&apos;s own text colour</source>
        <translation>Die Textfarbe des Desktops</translation>
    </message>
    <message>
        <source>Desktop text colour</source>
        <translation>Textfarbe des Desktops</translation>
    </message>
    <message>
        <source>Note text colour</source>
        <translation>Textfarbe der Notiz</translation>
    </message>
    <message>
        <source>Chooses the colour of the note text</source>
        <translation>Wählt die Farbe des Notiztexts</translation>
    </message>
    <message>
        <source>Default colour</source>
        <translation>Standardfarbe</translation>
    </message>
</context>
<context>
    <name>HelpWindow</name>
    <message>
        <source>Purlnote Help</source>
        <translation>Purlnote-Hilfe</translation>
    </message>
    <message>
        <source>&amp;Back</source>
        <translation>&amp;Zurück</translation>
    </message>
    <message>
        <source>Back (Alt+Left)</source>
        <translation>Zurück (Alt+Links)</translation>
    </message>
    <message>
        <source>&amp;Forward</source>
        <translation>&amp;Vor</translation>
    </message>
    <message>
        <source>Forward (Alt+Right)</source>
        <translation>Vor (Alt+Rechts)</translation>
    </message>
    <message>
        <source>&amp;Start page</source>
        <translation>&amp;Startseite</translation>
    </message>
    <message>
        <source>The help&apos;s first page</source>
        <translation>Die erste Seite der Hilfe</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>&lt;h2&gt;Help is missing&lt;/h2&gt;&lt;p&gt;The help document &quot;%1&quot; is not part of this program.&lt;/p&gt;</source>
        <translation>&lt;h2&gt;Hilfe fehlt&lt;/h2&gt;&lt;p&gt;Das Hilfedokument „%1“ gehört nicht zu diesem Programm.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Purlnote Help - %1</source>
        <translation>Purlnote-Hilfe - %1</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>The page shown before (Alt+Left)</source>
        <translation>Die zuvor gezeigte Seite (Alt+Links)</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Vor</translation>
    </message>
    <message>
        <source>The page shown after (Alt+Right)</source>
        <translation>Die danach gezeigte Seite (Alt+Rechts)</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Startseite</translation>
    </message>
    <message>
        <source>The help&apos;s pages; Enter shows one</source>
        <translation>Die Seiten der Hilfe; Eingabe zeigt eine an</translation>
    </message>
    <message>
        <source>Help page</source>
        <translation>Hilfeseite</translation>
    </message>
</context>
<context>
    <name>ImportSummaryText</name>
    <message>
        <source>%1 holds:</source>
        <translation>%1 enthält:</translation>
    </message>
    <message>
        <source>New links, to be added: %1</source>
        <translation>Neue Links, werden hinzugefügt: %1</translation>
    </message>
    <message>
        <source>Links stored already, with another note or comment: %1</source>
        <translation>Schon gespeicherte Links mit anderer Notiz oder anderem Kommentar: %1</translation>
    </message>
    <message>
        <source> (for %1 of them both texts together are too long: Keep both adds theirs as a link of its own)</source>
        <translation> (bei %1 davon sind beide Texte zusammen zu lang: Beide Texte behalten fügt ihren als eigenen Link hinzu)</translation>
    </message>
    <message>
        <source>Links stored already just so, left alone: %1</source>
        <translation>Schon genau so gespeicherte Links, bleiben unverändert: %1</translation>
    </message>
    <message>
        <source>Records refused, not to be stored: %1</source>
        <translation>Abgelehnte Datensätze, werden nicht gespeichert: %1</translation>
    </message>
    <message>
        <source>Record %1: %2</source>
        <translation>Datensatz %1: %2</translation>
    </message>
    <message>
        <source>Record %1 (%2): %3</source>
        <translation>Datensatz %1 (%2): %3</translation>
    </message>
    <message>
        <source>… and %1 more.</source>
        <translation>… und %1 weitere.</translation>
    </message>
</context>
<context>
    <name>LinkBackup</name>
    <message>
        <source>Cannot back up the links to %1: %2</source>
        <translation>Die Links können nicht nach %1 gesichert werden: %2</translation>
    </message>
    <message>
        <source>the link table is not open</source>
        <translation>die Link-Tabelle ist nicht geöffnet</translation>
    </message>
    <message>
        <source>the folder does not exist</source>
        <translation>den Ordner gibt es nicht</translation>
    </message>
    <message>
        <source>the folder holds a link table of its own (%1)</source>
        <translation>der Ordner enthält eine eigene Link-Tabelle (%1)</translation>
    </message>
    <message>
        <source>this is the link table itself</source>
        <translation>das ist die Link-Tabelle selbst</translation>
    </message>
    <message>
        <source>Cannot restore the links from %1: %2</source>
        <translation>Die Links können nicht aus %1 wiederhergestellt werden: %2</translation>
    </message>
</context>
<context>
    <name>LinkImport</name>
    <message>
        <source>Cannot open the link table %1: %2</source>
        <translation>Die Linktabelle %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>It has no link.</source>
        <translation>Er hat keinen Link.</translation>
    </message>
</context>
<context>
    <name>LinkImportRun</name>
    <message>
        <source>There is nothing surveyed to import.</source>
        <translation>Es wurde nichts zum Übernehmen gelesen.</translation>
    </message>
</context>
<context>
    <name>LinkImportSpool</name>
    <message>
        <source>Cannot read the records kept in %1: %2</source>
        <translation>Die in %1 bereitgelegten Datensätze können nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>the records kept in %1 cannot be read back</source>
        <translation>die in %1 bereitgelegten Datensätze lassen sich nicht zurücklesen</translation>
    </message>
    <message>
        <source>Cannot keep the records to import in %1: %2</source>
        <translation>Die zu übernehmenden Datensätze können nicht in %1 bereitgelegt werden: %2</translation>
    </message>
</context>
<context>
    <name>LinkInfoText</name>
    <message>
        <source>---Link---</source>
        <translation>---Link---</translation>
    </message>
    <message>
        <source>---Text---</source>
        <translation>---Text---</translation>
    </message>
    <message>
        <source>---Comments---</source>
        <translation>---Kommentar---</translation>
    </message>
    <message>
        <source>---Disable ---</source>
        <translation>---Deaktiviert---</translation>
    </message>
    <message>
        <source>---Enscript---</source>
        <translation>---Markiert---</translation>
    </message>
</context>
<context>
    <name>LinkLimits</name>
    <message>
        <source>Link</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>%1 holds a line break or another control character, which an address cannot hold.</source>
        <translation>%1 enthält einen Zeilenumbruch oder ein anderes Steuerzeichen, das in einer Adresse nicht stehen kann.</translation>
    </message>
    <message>
        <source>%1 is too long: at most %2 characters can be stored, it has %3.</source>
        <translation>%1 ist zu lang: Höchstens %2 Zeichen können gespeichert werden, es sind %3.</translation>
    </message>
</context>
<context>
    <name>LinkListModel</name>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notizen</translation>
    </message>
    <message>
        <source>Disab</source>
        <translation>Deakt.</translation>
    </message>
    <message>
        <source>Ensc</source>
        <translation>Mark.</translation>
    </message>
</context>
<context>
    <name>LinkMessages</name>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>Bestätigung</translation>
    </message>
</context>
<context>
    <name>LinkStore</name>
    <message>
        <source>Cannot create %1: %2</source>
        <translation>%1 kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>Database already exists.</source>
        <translation>Die Datenbank gibt es schon.</translation>
    </message>
</context>
<context>
    <name>LinkTable</name>
    <message>
        <source>Field &apos;%1&apos; cannot be read as a flag</source>
        <translation>Das Feld „%1“ lässt sich nicht als Schalter lesen</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; cannot be read as a date-time</source>
        <translation>Das Feld „%1“ lässt sich nicht als Datum und Uhrzeit lesen</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; cannot be read as a number</source>
        <translation>Das Feld „%1“ lässt sich nicht als Zahl lesen</translation>
    </message>
    <message>
        <source>No current record</source>
        <translation>Kein aktueller Datensatz</translation>
    </message>
    <message>
        <source>Cannot perform this operation on a closed dataset</source>
        <translation>Bei geschlossener Datenmenge ist dieser Vorgang nicht möglich</translation>
    </message>
    <message>
        <source>Dataset not in edit or insert mode</source>
        <translation>Die Datenmenge ist weder im Bearbeitungs- noch im Einfügemodus</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; cannot be modified this way</source>
        <translation>Das Feld „%1“ lässt sich so nicht ändern</translation>
    </message>
    <message>
        <source>Row cannot be located for updating. Some values may have been changed since it was last read.</source>
        <translation>Die Zeile zum Aktualisieren ist nicht zu finden. Seit dem letzten Lesen wurden vielleicht Werte geändert.</translation>
    </message>
</context>
<context>
    <name>ProfileFile</name>
    <message>
        <source>Unable to write to %1</source>
        <translation>%1 kann nicht geschrieben werden</translation>
    </message>
</context>
<context>
    <name>RunLayout</name>
    <message>
        <source>Cannot use the %1 folder %2: permission denied</source>
        <translation>Der Ordner %2 für die %1 ist nicht nutzbar: Zugriff verweigert</translation>
    </message>
    <message>
        <source>Cannot create the %1 folder %2</source>
        <translation>Der Ordner %2 für die %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Cannot create the %1 folder %2: %3</source>
        <translation>Der Ordner %2 für die %1 kann nicht angelegt werden: %3</translation>
    </message>
    <message>
        <source>Cannot create the %1 folder %2: a file of that name is in the way</source>
        <translation>Der Ordner %2 für die %1 kann nicht angelegt werden: Eine Datei dieses Namens ist im Weg</translation>
    </message>
    <message>
        <source>settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>data</source>
        <translation>Daten</translation>
    </message>
    <message>
        <source>Cannot enter the data folder %1: %2</source>
        <translation>In den Datenordner %1 kann nicht gewechselt werden: %2</translation>
    </message>
</context>
<context>
    <name>RuntimeDir</name>
    <message>
        <source>Cannot open folder %1: %2</source>
        <translation>Der Ordner %1 lässt sich nicht öffnen: %2</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 ist kein Ordner</translation>
    </message>
    <message>
        <source>Folder %1 belongs to another user</source>
        <translation>Der Ordner %1 gehört einem anderen Benutzer</translation>
    </message>
    <message>
        <source>Folder %1 is open to other users</source>
        <translation>Der Ordner %1 ist für andere Benutzer offen</translation>
    </message>
    <message>
        <source>Cannot create folder %1: %2</source>
        <translation>Der Ordner %1 kann nicht angelegt werden: %2</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>%1.

Purlnote keeps its lock and sockets in that folder and cannot start without it. Set XDG_RUNTIME_DIR to a folder that only you can open, or have that folder removed.</source>
        <translation>%1.

Purlnote legt seine Sperre und seine Sockets in diesem Ordner ab und kann ohne ihn nicht starten. Setzen Sie XDG_RUNTIME_DIR auf einen Ordner, den nur Sie öffnen können, oder lassen Sie diesen Ordner entfernen.</translation>
    </message>
    <message>
        <source>the running copy did not answer; %1 may not be noted.</source>
        <translation>die laufende Instanz hat nicht geantwortet; %1 ist vielleicht nicht notiert.</translation>
    </message>
    <message>
        <source>the running copy did not answer; %1 may not be imported.</source>
        <translation>die laufende Kopie hat nicht geantwortet; %1 wurde womöglich nicht übernommen.</translation>
    </message>
    <message>
        <source>a copy is running already; choose the sync folder in its Options.</source>
        <translation>es läuft schon eine Instanz; wählen Sie den Sync-Ordner in ihren Optionen.</translation>
    </message>
</context>
<context>
    <name>StoreDialogs</name>
    <message>
        <source>Xml (*.xml)</source>
        <translation>XML (*.xml)</translation>
    </message>
    <message>
        <source>Any File (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Export DB &gt; Xml</source>
        <translation>DB &gt; XML exportieren</translation>
    </message>
    <message>
        <source>Exporting the links to %1</source>
        <translation>Die Links werden nach %1 exportiert</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Cannot open the link table %1: %2</source>
        <translation>Die Link-Tabelle %1 lässt sich nicht öffnen: %2</translation>
    </message>
    <message>
        <source>The export was already complete when Cancel was pressed: %1 holds every link.</source>
        <translation>Der Export war schon fertig, als Abbrechen gedrückt wurde: %1 enthält alle Links.</translation>
    </message>
    <message>
        <source>Import Links</source>
        <translation>Links übernehmen</translation>
    </message>
    <message>
        <source>Cannot import %1: the link table is not open.</source>
        <translation>%1 kann nicht übernommen werden: die Linktabelle ist nicht geöffnet.</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>%1 wird gelesen</translation>
    </message>
    <message>
        <source>Storing the links of %1</source>
        <translation>Die Links aus %1 werden gespeichert</translation>
    </message>
    <message>
        <source>Cannot restore %1: the link table is not open.</source>
        <translation>%1 kann nicht wiederhergestellt werden: die Linktabelle ist nicht geöffnet.</translation>
    </message>
    <message>
        <source>Restore BackUp</source>
        <translation>Sicherung wiederherstellen</translation>
    </message>
    <message>
        <source>Merge the links of %1 into the table, or replace every link of the table with them?</source>
        <translation>Die Links aus %1 mit der Tabelle zusammenführen, oder alle Links der Tabelle durch sie ersetzen?</translation>
    </message>
    <message>
        <source>&amp;Merge</source>
        <translation>&amp;Zusammenführen</translation>
    </message>
    <message>
        <source>&amp;Replace</source>
        <translation>&amp;Ersetzen</translation>
    </message>
    <message>
        <source>Replace all %1 links of the table with those of %2?

The table as it is now is kept as %3.</source>
        <translation>Alle %1 Links der Tabelle durch die aus %2 ersetzen?

Die Tabelle, wie sie jetzt ist, bleibt als %3 erhalten.</translation>
    </message>
    <message>
        <source>Restoring the links of %1</source>
        <translation>Die Links aus %1 werden wiederhergestellt</translation>
    </message>
</context>
<context>
    <name>SyncFolderReader</name>
    <message>
        <source>%1 skipped: it is larger than %2 bytes</source>
        <translation>%1 übersprungen: größer als %2 Bytes</translation>
    </message>
    <message>
        <source>%1 skipped: %2</source>
        <translation>%1 übersprungen: %2</translation>
    </message>
    <message>
        <source>its header names another computer or kind of file</source>
        <translation>sein Kopf nennt einen anderen Computer oder eine andere Art von Datei</translation>
    </message>
</context>
<context>
    <name>SyncJournalFormat</name>
    <message>
        <source>a line is longer than %1 bytes</source>
        <translation>eine Zeile ist länger als %1 Bytes</translation>
    </message>
    <message>
        <source>a line is not valid UTF-8</source>
        <translation>eine Zeile ist kein gültiges UTF-8</translation>
    </message>
    <message>
        <source>a line is not a JSON object</source>
        <translation>eine Zeile ist kein JSON-Objekt</translation>
    </message>
    <message>
        <source>it does not begin with a Purlnote header</source>
        <translation>sie beginnt nicht mit einem Purlnote-Kopf</translation>
    </message>
    <message>
        <source>its header has no format</source>
        <translation>ihr Kopf nennt kein Format</translation>
    </message>
    <message>
        <source>it was written in format %1 by a newer Purlnote; this one reads format %2</source>
        <translation>sie wurde von einem neueren Purlnote im Format %1 geschrieben; dieses liest Format %2</translation>
    </message>
    <message>
        <source>its header names no computer or generation</source>
        <translation>ihr Kopf nennt keinen Computer oder keine Generation</translation>
    </message>
    <message>
        <source>an entry has no known operation</source>
        <translation>ein Eintrag hat keine bekannte Operation</translation>
    </message>
    <message>
        <source>an entry names no row or computer</source>
        <translation>ein Eintrag nennt keine Zeile oder keinen Computer</translation>
    </message>
    <message>
        <source>an entry has no clock</source>
        <translation>ein Eintrag hat keine Uhrzeit</translation>
    </message>
    <message>
        <source>an entry&apos;s clock is more than a day ahead of this computer&apos;s</source>
        <translation>die Uhrzeit eines Eintrags liegt mehr als einen Tag vor der dieses Computers</translation>
    </message>
    <message>
        <source>an entry has a field of the wrong kind</source>
        <translation>ein Eintrag hat ein Feld der falschen Art</translation>
    </message>
    <message>
        <source>an entry&apos;s link is empty or holds a control character</source>
        <translation>der Link eines Eintrags ist leer oder enthält ein Steuerzeichen</translation>
    </message>
    <message>
        <source>an entry&apos;s text is longer than the table stores</source>
        <translation>ein Text eines Eintrags ist länger, als die Tabelle speichert</translation>
    </message>
</context>
<context>
    <name>SyncJournalReader</name>
    <message>
        <source>line %1: %2</source>
        <translation>Zeile %1: %2</translation>
    </message>
    <message>
        <source>a line is longer than %1 bytes</source>
        <translation>eine Zeile ist länger als %1 Bytes</translation>
    </message>
</context>
<context>
    <name>SyncJournalWriter</name>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>%1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>Cannot repair %1: %2</source>
        <translation>%1 kann nicht repariert werden: %2</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>SyncService</name>
    <message>
        <source>Sync: starting with %1</source>
        <translation>Abgleich: beginnt mit %1</translation>
    </message>
    <message>
        <source>Sync paused: the folder %1 cannot be reached; changes here are kept and sent when it is back</source>
        <translation>Abgleich angehalten: Der Ordner %1 ist nicht erreichbar; Änderungen hier bleiben erhalten und gehen hinaus, sobald er wieder da ist</translation>
    </message>
    <message>
        <source>Sync: %1</source>
        <translation>Abgleich: %1</translation>
    </message>
    <message>
        <source>Last change from another computer: %1</source>
        <translation>Letzte Änderung von einem anderen Computer: %1</translation>
    </message>
    <message>
        <source>Sync on: no change from another computer yet</source>
        <translation>Abgleich an: noch keine Änderung von einem anderen Computer</translation>
    </message>
</context>
<context>
    <name>SyncSession</name>
    <message>
        <source>Cannot open the link table %1 for syncing: %2</source>
        <translation>Die Link-Tabelle %1 kann für den Abgleich nicht geöffnet werden: %2</translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Ver </source>
        <translation>Version </translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Purlnote - open text form whene</source>
        <translation>Purlnote - öffnet eine Notiz, wenn</translation>
    </message>
    <message>
        <source>the link is  on FireFox/IE</source>
        <translation>der Link in FireFox/IE offen ist</translation>
    </message>
    <message>
        <source>By %1  %2</source>
        <translation>Von %1  %2</translation>
    </message>
    <message>
        <source>Purlnote picture</source>
        <translation>Purlnote-Bild</translation>
    </message>
    <message>
        <source>Maker&apos;s web page</source>
        <translation>Webseite des Herstellers</translation>
    </message>
    <message>
        <source>Opens the maker&apos;s web page in the web browser</source>
        <translation>Öffnet die Webseite des Herstellers im Webbrowser</translation>
    </message>
    <message>
        <source>Opens the help</source>
        <translation>Öffnet die Hilfe</translation>
    </message>
</context>
<context>
    <name>TEditLnk</name>
    <message>
        <source>Edit Link</source>
        <translation>Link bearbeiten</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>Drag an internet address to here; end it with * for every page of a site</source>
        <translation>Ziehen Sie eine Internetadresse hierher; mit * am Ende gilt sie für jede Seite einer Site</translation>
    </message>
    <message>
        <source>Text Area</source>
        <translation>Textbereich</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Werkzeuge</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>OK text</source>
        <translation>Text übernehmen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbruch</translation>
    </message>
    <message>
        <source>Cancel Text</source>
        <translation>Text verwerfen</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Alles leeren</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>Inaktiv</translation>
    </message>
    <message>
        <source>Enscript</source>
        <translation>Markieren</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>This Link Allready Exist !!!</source>
        <translation>Diesen Link gibt es schon!</translation>
    </message>
    <message>
        <source>No link address </source>
        <translation>Keine Link-Adresse</translation>
    </message>
    <message>
        <source>Are you shure to clear ALL?</source>
        <translation>Wirklich ALLES leeren?</translation>
    </message>
    <message>
        <source>The internet address; end it with * for every page of a site</source>
        <translation>Die Internetadresse; mit * am Ende für jede Seite einer Site</translation>
    </message>
    <message>
        <source>The note shown for this link</source>
        <translation>Die Notiz, die zu diesem Link erscheint</translation>
    </message>
    <message>
        <source>Stores the link</source>
        <translation>Speichert den Link</translation>
    </message>
    <message>
        <source>Closes without storing</source>
        <translation>Schließt, ohne zu speichern</translation>
    </message>
    <message>
        <source>Empties every field</source>
        <translation>Leert alle Felder</translation>
    </message>
    <message>
        <source>The note of this link is not shown</source>
        <translation>Die Notiz dieses Links wird nicht gezeigt</translation>
    </message>
    <message>
        <source>A comment of your own on this link</source>
        <translation>Ein eigener Kommentar zu diesem Link</translation>
    </message>
    <message>
        <source>More buttons</source>
        <translation>Weitere Schaltflächen</translation>
    </message>
    <message>
        <source>A link holds at most %1 characters: this one, the first %2 characters of the page&apos;s address and *, is a site link that opens the note on this page and on every page whose address begins with them. You can shorten it.</source>
        <translation>Ein Link fasst höchstens %1 Zeichen: dieser, die ersten %2 Zeichen der Adresse der Seite und *, ist ein Site-Link, der die Notiz auf dieser Seite und auf jeder Seite öffnet, deren Adresse mit ihnen beginnt. Sie können ihn kürzen.</translation>
    </message>
</context>
<context>
    <name>TImportSummary</name>
    <message>
        <source>Import Links</source>
        <translation>Links übernehmen</translation>
    </message>
    <message>
        <source>What the import brings</source>
        <translation>Was die Übernahme bringt</translation>
    </message>
    <message>
        <source>Records refused, and why:</source>
        <translation>Abgelehnte Datensätze, und warum:</translation>
    </message>
    <message>
        <source>Records refused</source>
        <translation>Abgelehnte Datensätze</translation>
    </message>
    <message>
        <source>Links stored already, with another note or comment</source>
        <translation>Schon gespeicherte Links mit anderer Notiz oder anderem Kommentar</translation>
    </message>
    <message>
        <source>&amp;Keep mine</source>
        <translation>&amp;Meine behalten</translation>
    </message>
    <message>
        <source>Keep mine</source>
        <translation>Meine behalten</translation>
    </message>
    <message>
        <source>&amp;Take theirs</source>
        <translation>&amp;Ihre übernehmen</translation>
    </message>
    <message>
        <source>Take theirs</source>
        <translation>Ihre übernehmen</translation>
    </message>
    <message>
        <source>Keep &amp;both texts (the note joined)</source>
        <translation>&amp;Beide Texte behalten (die Notiz zusammengefügt)</translation>
    </message>
    <message>
        <source>Keep both texts</source>
        <translation>Beide Texte behalten</translation>
    </message>
    <message>
        <source>Import or cancel</source>
        <translation>Übernehmen oder abbrechen</translation>
    </message>
    <message>
        <source>&amp;Import</source>
        <translation>&amp;Übernehmen</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TListForm</name>
    <message>
        <source>List All Records</source>
        <translation>Alle Datensätze</translation>
    </message>
    <message>
        <source>Records</source>
        <translation>Datensätze</translation>
    </message>
    <message>
        <source>Every record&apos;s comment and link; Enter sends the record to the note window</source>
        <translation>Kommentar und Link jedes Datensatzes; Eingabe schickt den Datensatz ins Notizfenster</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Notiz</translation>
    </message>
    <message>
        <source>The note of the selected record</source>
        <translation>Die Notiz des gewählten Datensatzes</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Internet Explorer Address</source>
        <translation>Adresse im Internet Explorer</translation>
    </message>
    <message>
        <source>FireFox Address</source>
        <translation>Adresse im FireFox</translation>
    </message>
    <message>
        <source>Transfer IE Address to NEW</source>
        <translation>IE-Adresse für NEU übernehmen</translation>
    </message>
    <message>
        <source>Transfer FF Address to NEW</source>
        <translation>FF-Adresse für NEU übernehmen</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Links</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Export DB &gt; Xml</source>
        <translation>DB &gt; XML exportieren</translation>
    </message>
    <message>
        <source>BackUp</source>
        <translation>Sichern</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Neu verbinden</translation>
    </message>
    <message>
        <source>Data Base</source>
        <translation>Datenbank</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Trigger again</source>
        <translation>Erneut auslösen</translation>
    </message>
    <message>
        <source>Load From List</source>
        <translation>Aus Liste laden</translation>
    </message>
    <message>
        <source>Disabled All</source>
        <translation>Alle deaktiviert</translation>
    </message>
    <message>
        <source>Hide Main</source>
        <translation>Hauptfenster verbergen</translation>
    </message>
    <message>
        <source>Clear Radio Buttons</source>
        <translation>Auswahlknöpfe leeren</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Show Main</source>
        <translation>Hauptfenster zeigen</translation>
    </message>
    <message>
        <source>Open Text on IE/Fire Fox Link</source>
        <translation>Öffnet Notizen zu Links in IE/Fire Fox</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Are you sure?</source>
        <translation>Sind Sie sicher?</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>%1 cannot be noted: the link table is not open.</source>
        <translation>%1 kann nicht notiert werden: Die Link-Tabelle ist nicht geöffnet.</translation>
    </message>
    <message>
        <source>Purlnote picture</source>
        <translation>Purlnote-Bild</translation>
    </message>
    <message>
        <source>IE address</source>
        <translation>IE-Adresse</translation>
    </message>
    <message>
        <source>The address the IE browser shows now</source>
        <translation>Die Adresse, die der IE-Browser gerade zeigt</translation>
    </message>
    <message>
        <source>FireFox address</source>
        <translation>FireFox-Adresse</translation>
    </message>
    <message>
        <source>The address the FireFox browser shows now</source>
        <translation>Die Adresse, die der FireFox-Browser gerade zeigt</translation>
    </message>
    <message>
        <source>Transfer IE address to NEW</source>
        <translation>IE-Adresse für NEU übernehmen</translation>
    </message>
    <message>
        <source>A new link starts with the IE browser&apos;s address</source>
        <translation>Ein neuer Link beginnt mit der Adresse des IE-Browsers</translation>
    </message>
    <message>
        <source>Transfer FireFox address to NEW</source>
        <translation>FireFox-Adresse für NEU übernehmen</translation>
    </message>
    <message>
        <source>A new link starts with the FireFox browser&apos;s address</source>
        <translation>Ein neuer Link beginnt mit der Adresse des FireFox-Browsers</translation>
    </message>
    <message>
        <source>Maker&apos;s web page</source>
        <translation>Webseite des Herstellers</translation>
    </message>
    <message>
        <source>Opens the maker&apos;s web page in the web browser</source>
        <translation>Öffnet die Webseite des Herstellers im Webbrowser</translation>
    </message>
    <message>
        <source>Import Xml…</source>
        <translation>XML importieren…</translation>
    </message>
    <message>
        <source>Restore BackUp…</source>
        <translation>Sicherung wiederherstellen…</translation>
    </message>
    <message>
        <source>Sync status</source>
        <translation>Abgleichsstatus</translation>
    </message>
    <message>
        <source>When the last change from another computer came in, or why syncing is paused</source>
        <translation>Wann die letzte Änderung von einem anderen Computer kam, oder warum der Abgleich angehalten ist</translation>
    </message>
</context>
<context>
    <name>TOptionsForm</name>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Auto Run Program </source>
        <translation>Autostart</translation>
    </message>
    <message>
        <source>Fonts</source>
        <translation>Schrift</translation>
    </message>
    <message>
        <source>Right Corner</source>
        <translation>Rechte Ecke</translation>
    </message>
    <message>
        <source>Display Intensity</source>
        <translation>Deckkraft</translation>
    </message>
    <message>
        <source>Auto Run Program</source>
        <translation>Autostart</translation>
    </message>
    <message>
        <source>Starts Purlnote when you log in</source>
        <translation>Startet Purlnote bei der Anmeldung</translation>
    </message>
    <message>
        <source>The font and text colour of the notes</source>
        <translation>Schrift und Textfarbe der Notizen</translation>
    </message>
    <message>
        <source>Notes open in the top right corner of the screen, else the top left</source>
        <translation>Notizen öffnen sich in der oberen rechten Ecke des Bildschirms, sonst oben links</translation>
    </message>
    <message>
        <source>How opaque the note windows are</source>
        <translation>Wie deckend die Notizfenster sind</translation>
    </message>
    <message>
        <source>Sync folder</source>
        <translation>Sync-Ordner</translation>
    </message>
    <message>
        <source>A folder that a sync tool keeps the same on each of your computers; the links are synced through it. Empty: syncing is off</source>
        <translation>Ein Ordner, den ein Sync-Programm auf jedem Ihrer Computer gleich hält; die Links werden über ihn abgeglichen. Leer: kein Abgleich</translation>
    </message>
    <message>
        <source>A folder that a sync tool keeps the same on each of your computers; empty: syncing is off</source>
        <translation>Ein Ordner, den ein Sync-Programm auf jedem Ihrer Computer gleich hält; leer: kein Abgleich</translation>
    </message>
    <message>
        <source>Choose sync folder</source>
        <translation>Sync-Ordner wählen</translation>
    </message>
    <message>
        <source>Opens a folder chooser for the sync folder</source>
        <translation>Öffnet eine Ordnerauswahl für den Sync-Ordner</translation>
    </message>
</context>
<context>
    <name>TTextInputForm</name>
    <message>
        <source>Input Text</source>
        <translation>Texteingabe</translation>
    </message>
    <message>
        <source>Show only the links whose link, note or comment holds this text (Ctrl+F; Escape empties it)</source>
        <translation>Nur die Links zeigen, deren Link, Notiz oder Kommentar diesen Text enthält (Strg+F; Esc leert das Feld)</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Werkzeuge</translation>
    </message>
    <message>
        <source>New Internet Address</source>
        <translation>Neue Internetadresse</translation>
    </message>
    <message>
        <source>Edit Address</source>
        <translation>Adresse bearbeiten</translation>
    </message>
    <message>
        <source>Delete Address</source>
        <translation>Adresse löschen</translation>
    </message>
    <message>
        <source>Scroll Lines Up</source>
        <translation>Zeilenweise nach oben</translation>
    </message>
    <message>
        <source>Scroll Lines Down</source>
        <translation>Zeilenweise nach unten</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>Are You Sure?</source>
        <translation>Sind Sie sicher?</translation>
    </message>
    <message>
        <source>Shows only the links whose link, note or comment holds this text (Ctrl+F; Escape empties it)</source>
        <translation>Zeigt nur die Links, deren Link, Notiz oder Kommentar diesen Text enthält (Strg+F; Esc leert das Feld)</translation>
    </message>
    <message>
        <source>Links</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Every stored link; Enter edits, Delete deletes, Insert adds one</source>
        <translation>Alle gespeicherten Links; Eingabe bearbeitet, Entf löscht, Einfg fügt einen hinzu</translation>
    </message>
    <message>
        <source>Adds a link (Insert)</source>
        <translation>Fügt einen Link hinzu (Einfg)</translation>
    </message>
    <message>
        <source>Edits the selected link (Enter)</source>
        <translation>Bearbeitet den gewählten Link (Eingabe)</translation>
    </message>
    <message>
        <source>Deletes the selected link (Delete)</source>
        <translation>Löscht den gewählten Link (Entf)</translation>
    </message>
    <message>
        <source>Selects the link above</source>
        <translation>Wählt den Link darüber</translation>
    </message>
    <message>
        <source>Selects the link below</source>
        <translation>Wählt den Link darunter</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Notiz</translation>
    </message>
    <message>
        <source>The note of the selected link</source>
        <translation>Die Notiz des gewählten Links</translation>
    </message>
    <message>
        <source>Clear the filter</source>
        <translation>Filter leeren</translation>
    </message>
    <message>
        <source>More buttons</source>
        <translation>Weitere Schaltflächen</translation>
    </message>
</context>
<context>
    <name>TfrmMemo</name>
    <message>
        <source>Memo Form</source>
        <translation>Notiz</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max</translation>
    </message>
    <message>
        <source> I N T E N S I T  Y  </source>
        <translation> D E C K K R A F T  </translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Display Intensity</source>
        <translation>Deckkraft</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>Font Size</source>
        <translation>Schriftgröße</translation>
    </message>
    <message>
        <source>Load From List </source>
        <translation>Aus Liste laden </translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Notiz</translation>
    </message>
    <message>
        <source>The note of this page</source>
        <translation>Die Notiz dieser Seite</translation>
    </message>
    <message>
        <source>Intensity</source>
        <translation>Deckkraft</translation>
    </message>
    <message>
        <source>How opaque this note window is</source>
        <translation>Wie deckend dieses Notizfenster ist</translation>
    </message>
    <message>
        <source>The link&apos;s comment</source>
        <translation>Der Kommentar des Links</translation>
    </message>
    <message>
        <source>Makes the note&apos;s text larger or smaller</source>
        <translation>Macht den Text der Notiz größer oder kleiner</translation>
    </message>
</context>
<context>
    <name>TrayPopupMenu</name>
    <message>
        <source>Ver %1</source>
        <translation>Ver %1</translation>
    </message>
</context>
<context>
    <name>UpDown</name>
    <message>
        <source>Up</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Runter</translation>
    </message>
</context>
<context>
    <name>WebLinkLabel</name>
    <message>
        <source>%1 web site</source>
        <translation>Website von %1</translation>
    </message>
</context>
<context>
    <name>XmlExport</name>
    <message>
        <source>Cannot export the links to %1: %2</source>
        <translation>Die Links können nicht nach %1 exportiert werden: %2</translation>
    </message>
    <message>
        <source>%1 holds a character that XML cannot carry</source>
        <translation>%1 enthält ein Zeichen, das XML nicht tragen kann</translation>
    </message>
    <message>
        <source>%1 holds no value</source>
        <translation>%1 hat keinen Wert</translation>
    </message>
    <message>
        <source>%1 holds no valid date and time</source>
        <translation>%1 enthält kein gültiges Datum mit Uhrzeit</translation>
    </message>
    <message>
        <source>%1 is of a kind that cannot be exported</source>
        <translation>%1 ist von einer Art, die sich nicht exportieren lässt</translation>
    </message>
    <message>
        <source>the link table is not open</source>
        <translation>die Link-Tabelle ist nicht geöffnet</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a valid XML element name</source>
        <translation>„%1“ ist kein gültiger Name für ein XML-Element</translation>
    </message>
    <message>
        <source>this is the link table itself</source>
        <translation>das ist die Link-Tabelle selbst</translation>
    </message>
    <message>
        <source>row %1: %2</source>
        <translation>Zeile %1: %2</translation>
    </message>
</context>
<context>
    <name>XmlLinkReader</name>
    <message>
        <source>%1 holds a value that cannot be read</source>
        <translation>%1 enthält einen Wert, der sich nicht lesen lässt</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>the document holds &quot;%1&quot; elements, not the &quot;%2&quot; of a link export</source>
        <translation>das Dokument enthält „%1“-Elemente, nicht die „%2“ eines Link-Exports</translation>
    </message>
    <message>
        <source>line %1, column %2: %3</source>
        <translation>Zeile %1, Spalte %2: %3</translation>
    </message>
    <message>
        <source>the file holds no XML document</source>
        <translation>die Datei enthält kein XML-Dokument</translation>
    </message>
</context>
</TS>
