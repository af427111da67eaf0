// The reference-book forms' texts: what SetResources writes for each language (and what a
// dash or another index leaves), on forms made from the built-in layouts, and the table's
// own properties (code pages, typing).

#include "templates/tests/template_env.h"

#include "templates/texts/guide_texts.h"

#include "platform/base/codepage.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/bars.h"
#include "platform/vcl/edit_controls.h"
#include "platform/vcl/layout.h"
#include "platform/vcl/stdctrls.h"

using namespace vmo;
using namespace vmo::templates;
using namespace vmo::templates::test;

namespace {

// What a property of a component of the form shows now.
QString shown(kx::TKXForm* form, const QString& component, const QString& property)
{
    // Each way of failing has a string of its own: "<missing>" for no such component, "<no list>"
    // for a component whose list is not reachable here, "<?>" for a type not handled. A failed
    // comparison then tells which step gave up.
    vcl::Component* c = form->findComponent(component);
    if (!c)
        return QStringLiteral("<missing>");
    if (property.startsWith(QLatin1String("entry "))) {
        // The prefix "entry " has six characters, so "entry 2" leaves "2" and asks for item 2,
        // counted from zero. A bar combo holds its list itself, the other kind holds it in its
        // properties object.
        const int i = property.mid(6).toInt();
        if (auto* bc = qobject_cast<vcl::BarCombo*>(c))
            return bc->items()->get(i);
        if (auto* cc = qobject_cast<vcl::CxComboBox*>(c))
            return cc->properties()->items()->get(i);
        return QStringLiteral("<no list>");
    }
    // Any property that is neither an entry nor "Caption" is read as the hint. The casts below are
    // tried in order and the first match answers.
    const bool caption = property == QLatin1String("Caption");
    if (auto* a = qobject_cast<vcl::Action*>(c))
        return caption ? a->caption() : a->hint();
    if (auto* b = qobject_cast<vcl::BarItem*>(c))
        return caption ? b->caption() : b->hint();
    // A layout element gives its caption whatever property was asked for.
    if (auto* l = qobject_cast<vcl::LayoutElement*>(c))
        return l->caption();
    if (auto* ctl = qobject_cast<vcl::Control*>(c))
        return caption ? ctl->text() : ctl->hint();
    return QStringLiteral("<?>");
}

// Every property the class's table names, as the form shows it.
QStringList snapshot(kx::TKXForm* form, const QString& cls)
{
    QStringList out;
    // A row whose component is absent still adds a line, with "<missing>" as its value, so two
    // snapshots of one class have the same length and order and can be compared whole.
    for (const TextRow& r : textRows(cls))
        out << r.component + u'.' + r.property + u'=' + shown(form, r.component, r.property);
    return out;
}

// Owns the forms a test makes until the fixture goes, so a test may hold plain pointers to several
// at once. When the vector grows it moves the owning pointers, not the forms.
class TextsTest : public ::testing::Test {
protected:
    kx::TKXForm* form(const QString& cls)
    {
        m_forms.emplace_back(newTemplateForm(cls));
        return m_forms.back().get();
    }
    std::vector<std::unique_ptr<kx::TKXForm>> m_forms;
};

} // namespace

TEST_F(TextsTest, EachLanguageWritesThePartsTexts)
{
    // One expected text: after SetResources(lang) on a form of class cls, the property of the
    // component reads as text. Names are plain Latin-1, but text is UTF-8 and has to be decoded as
    // such before comparing.
    struct Case {
        const char* cls;
        int lang;
        const char* component;
        const char* property;
        const char* text;
    };
    const Case cases[] = {
        { "Tfrmtreeguide", 0, "TitleCaption", "Caption", "Справочник" },
        { "Tfrmtreeguide", 1, "SearchFieldsLabel", "Caption", "Знайти в " }, // the trailing blank stays
        { "Tfrmtreeguide", 0, "SearchFieldsLabel", "Caption", "Наийти в" },  // as the table has it
        { "Tfrmtreeguide", 2, "AddRoot", "Hint", "Create group. Group will add to the end of list on the top level" },
        { "Tfrmtreeguide", 3, "Print", "Hint", "Képernyofelvételek listája" },
        { "Tfrmtreeguide", 2, "ViewStyleCombo", "entry 2", "Without groups" },
        { "Tfrmtreeguide", 3, "ViewStyleCombo", "Caption", "Nézet" },
        { "Tfrmtreeguide", 1, "cxFieldsComboBox", "Hint", "Стовпчик, по якому буде проведеннй пошук" },
        { "TfrmGuide", 2, "B_ok", "Caption", "OK" },
        { "TfrmGuide", 2, "Addlist", "Caption", "Add" },
        { "TfrmGuide", 1, "cxFieldsComboBox", "Hint", "Стовпчик, по якому буде проведенй пошку" },
        { "TfrmGuide", 0, "Importxls", "Hint",
          "Импорт данных из Excel, OpenOffice. Импорт данных использует технологию OLE Automation. На Вашей рабочей станции должно находиться одно из указанных приложений" },
        { "TfrmGuide", 1, "Importxls", "Caption", "Імпорт даних" }, // "=" takes Tfrmtreeguide's text
        { "TfrmTreeGuidsim", 0, "Addlist", "Caption", "Создать" },
        { "TfrmTreeGuidsim", 2, "Addlist", "Caption", "Create" },
        { "TfrmTreeGuidsim", 0, "SearchFieldsLabel", "Caption", "Найти в" },
        { "TfrmGuideExt", 2, "dxLayoutControl1Item2", "Caption", "Find in " },
        { "TfrmGuideExt", 3, "ComboBoxView", "entry 1", "Beágyazott csoportok szerint" },
        { "TfrmGuideExt", 1, "DeleteList", "Hint",
          "Вилучити відмічені рядки. Команда вилучення буде застосована до кожного поміченого рядка окремо. В разі виникнення помилки, процес видаленя буде зупинено" },
        { "TfrmGuideExt", 0, "SearchCloseC", "Caption", "Закрыть поисковую панель" },
        { "TfrmGuideExt", 2, "CheckOnTop", "Hint", "Window will not close after selection under modal mode and will still on top" },
    };
    for (const Case& c : cases) {
        // Each case gets a new form, so a text written for an earlier case's language cannot make
        // a later one pass.
        kx::TKXForm* f = form(QString::fromLatin1(c.cls));
        ASSERT_TRUE(f) << c.cls;
        f->SetResources(c.lang);
        EXPECT_EQ(shown(f, QString::fromLatin1(c.component), QString::fromLatin1(c.property)), QString::fromUtf8(c.text))
            << c.cls << " " << c.lang << " " << c.component << "." << c.property;
    }
}

TEST_F(TextsTest, DashesAndUnknownIndexesLeaveTextsAndRepeatingChangesNothing)
{
    for (const QString& cls : templateClasses()) {
        SCOPED_TRACE(cls.toStdString());
        kx::TKXForm* f = form(cls);
        // The texts as the layout left them. The indexes outside 0 to 3 must be tried first, while
        // the form still shows these; after a real language the comparison with them would mean
        // nothing.
        const QStringList stored = snapshot(f, cls);
        // 4 and -1 lie just outside the two ends of the valid range, so a bound that is off by one
        // shows here.
        for (int lang : { 4, -1 }) {
            f->SetResources(lang);
            EXPECT_EQ(snapshot(f, cls), stored) << "index " << lang;
        }
        for (int lang : { 0, 1, 2, 3 }) {
            f->SetResources(lang);
            // The second call is compared with the first, not with the layout's texts: a repeated
            // language has to find its own results and write the same again.
            const QStringList once = snapshot(f, cls);
            f->SetResources(lang);
            EXPECT_EQ(snapshot(f, cls), once) << "index " << lang << " twice";
        }
    }
    // English has dashes for EditList and DeleteList of Tfrmtreeguide: after Russian they
    // keep the Russian texts.
    kx::TKXForm* f = form("Tfrmtreeguide");
    // A property keeps the text of the last call that had one for it. Russian replaces the
    // Ukrainian texts, then English writes only where its column is not a dash, so one form ends
    // up with both languages.
    f->SetResources(1);
    f->SetResources(0);
    f->SetResources(2);
    EXPECT_EQ(shown(f, "EditList", "Caption"), "Изменить");
    // Only the start of the hint is compared; the expected words are exactly 25 characters long.
    EXPECT_EQ(shown(f, "DeleteList", "Hint").left(25), QStringLiteral("Удалить выделенные строки"));
    EXPECT_EQ(shown(f, "AddList", "Caption"), "Create");
}

TEST_F(TextsTest, RowsOfMissingComponentsOrEntriesAreSkipped)
{
    kx::TKXForm* f = form("Tfrmtreeguide");
    // With these two components gone, the rows naming them find nothing. The checks after the call
    // show that rows for other components are still written, so a miss skips one row and does not
    // end the loop.
    delete f->findComponent("ViewStyleCombo");
    delete f->findComponent("TitleCaption");
    f->SetResources(2);
    EXPECT_EQ(shown(f, "Search", "Caption"), "Search");
    EXPECT_EQ(shown(f, "CheckOnTop", "Caption"), "Lock window");

    // A combo with fewer entries than the table names keeps what it has.
    kx::TKXForm* ext = form("TfrmGuideExt");
    auto* view = ext->comp<vcl::CxComboBox>("ComboBoxView");
    // One entry is left, so only "entry 0" is in range. It turns "a" into the English text, while
    // rows for higher entries are skipped and must not lengthen the list.
    view->properties()->items()->setStringList({ "a" });
    ext->SetResources(2);
    EXPECT_EQ(view->properties()->items()->toStringList(), QStringList({ "By selected group" }));
}

TEST_F(TextsTest, TheTableKeepsToItsCodePagesAndLetters)
{
    // Counts the texts really looked at. A table that could not be opened gives no rows, and every
    // check inside the loops would then pass without running.
    int checked = 0;
    for (const QString& cls : templateClasses())
        for (const TextRow& r : textRows(cls)) {
            for (int lang = 0; lang < 4; ++lang) {
                // A dash in the table arrives here as an empty optional: there is no text to
                // check.
                if (!r.text[lang])
                    continue;
                const QString& t = *r.text[lang];
                const std::string where = (cls + u' ' + r.component + u'.' + r.property + u' ' + QString::number(lang)).toStdString();
                // Decoding malformed UTF-8 puts this character in place of the bad bytes, so
                // finding it means the table was damaged or saved in another encoding.
                EXPECT_FALSE(t.contains(QChar::ReplacementCharacter)) << where;
                // References are resolved only in the rows of classes described by their
                // differences. In a Tfrmtreeguide row, or in a table complete for its class, a "="
                // would stay and be shown as the text itself.
                EXPECT_NE(t, QLatin1String("=")) << where << ": an unresolved reference";
                // Russian and Ukrainian have to fit the Cyrillic code page, English has to be
                // plain ASCII, and Hungarian has to fit the Central European one.
                if (lang < 2) {
                    EXPECT_TRUE(canEncode(t, CodePage::Windows1251)) << where;
                    // Latin-1 letters in Cyrillic texts betray a mis-decoded copy.
                    for (QChar ch : t)
                        EXPECT_FALSE(ch.unicode() >= 0xC0 && ch.unicode() <= 0xFF) << where;
                } else if (lang == 2) {
                    for (QChar ch : t)
                        EXPECT_LT(ch.unicode(), 0x80) << where;
                } else {
                    EXPECT_TRUE(canEncode(t, CodePage::Windows1250)) << where;
                }
                ++checked;
            }
        }
    EXPECT_GT(checked, 400);
    // Which rows each class has: Tfrmtreeguide in full, the others by their differences.
    EXPECT_EQ(textRows("Tfrmtreeguide").size(), 38u);
    // Rows the class drops from Tfrmtreeguide's set. The comparison ignores case because a class
    // may spell a component's name in its own way.
    for (const char* absent : { "AddRoot", "Addsub", "EditNode", "DeleteNode", "ViewStyleCombo" })
        for (const TextRow& r : textRows("TfrmGuide"))
            EXPECT_NE(r.component.compare(QLatin1String(absent), Qt::CaseInsensitive), 0) << absent;
    bool own = false;
    // The opposite check: a row for this component is present in the class's resolved set. Here
    // case counts, since resolving keeps the class's spelling.
    for (const TextRow& r : textRows("TfrmGuideExt"))
        own = own || r.component == QLatin1String("SearchCloseB");
    EXPECT_TRUE(own);
}
