// Form variables: lookups, the INI file by type group, the editor panel and its copy-back,
// the stream and the script interface.

#include "framework/run/tests/run_env.h"

#include "framework/run/form_vars.h"
#include "framework/run/kx_form.h"

#include "platform/script/scripter.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stream/component_text.h"

#include <QFile>

namespace vmo::kx::test {
namespace {

// Fixture for the form variable tests. The test framework builds a new fixture object for each
// test, so each one starts with an empty list and fills it through add. The INI helpers work on
// one file, vars.ini, under the environment's test path, so that a test can plant content before a
// load or read the raw text after a save.
class FormVars : public RunTest {
protected:
    TVariable* add(const QString& name, const Variant& value, const QString& group = QString(), const QString& caption = QString())
    {
        // Add appends and checks nothing about names, so a test can put in equal names on purpose.
        TVariable* v = list.Add();
        v->Name = name;
        v->GroupCaption = group;
        v->Caption = caption.isEmpty() ? name : caption;
        // An empty variant skips SetVarValue, which leaves ValueType undecided; passing Variant()
        // is how a test gets a variable without a type.
        if (!value.isEmpty())
            v->SetVarValue(value);
        return v;
    }
    QString ini() const { return path(QStringLiteral("vars.ini")); }
    QString iniText() const
    {
        // A file that cannot be opened reads as an empty string, so the content checks of the
        // caller fail with a message.
        QFile f(ini());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TVariablist list;
};

TEST_F(FormVars, FindBynameFoldsOnlyTheLatinLetters)
{
    // Minus one means not found, on an empty list as well.
    EXPECT_EQ(list.FindByname(QStringLiteral("City")), -1);
    add(QStringLiteral("City"), Variant(QStringLiteral("Kyiv")));
    add(QStringLiteral("Город"), Variant(QStringLiteral("Київ")));
    // This entry gets index 2 but equals index 0 once Latin case is folded. The lookups below must
    // therefore stop at 0.
    add(QStringLiteral("city"), Variant(QStringLiteral("second")));
    for (const char* name : { "City", "CITY", "city" })
        EXPECT_EQ(list.FindByname(QString::fromLatin1(name)), 0) << name; // the first of equal names
    EXPECT_EQ(list.FindByname(QStringLiteral("Город")), 1);
    // Cyrillic letters compare exactly: the capitals do not find the entry at index 1, although
    // its lower-case spelling does.
    EXPECT_EQ(list.FindByname(QStringLiteral("ГОРОД")), -1);
}

TEST_F(FormVars, ValueTypeIsFixedByTheFirstValue)
{
    // No value was set here, so the type is 0 and the value reads as Null.
    TVariable* v = add(QStringLiteral("Count"), Variant());
    EXPECT_EQ(v->ValueType, 0);
    EXPECT_TRUE(v->VarValue().isNull());
    v->SetVarValue(Variant(5));
    EXPECT_EQ(v->ValueType, Variant::varInteger);
    // The type stays varInteger although a string is now stored: ValueType records the first
    // value, not the current one.
    v->SetVarValue(Variant(QStringLiteral("text")));
    EXPECT_EQ(v->ValueType, Variant::varInteger);
    // Later values are stored as they are: a copy, not the first value's type.
    v->SetVarValue(Variant(2.7));
    EXPECT_TRUE(v->VarValue().identical(Variant(2.7))) << v->VarValue().typeName().toStdString();
    EXPECT_EQ(v->ValueType, Variant::varInteger);
    TVariable* d = add(QStringLiteral("When"), Variant::fromDate(45000.5));
    EXPECT_EQ(d->ValueType, Variant::varDate);
    // A plain number put into a date variable stays a Double. Only setting from code behaves like
    // this; values read from a form stream are converted, as the streaming test shows.
    d->SetVarValue(Variant(45001.25));
    EXPECT_EQ(d->VarValue().kind(), Variant::Kind::Double);
}

TEST_F(FormVars, TheIniFileKeepsEveryTypeExactly)
{
    // The 250 milliseconds are there on purpose: a text format with whole seconds would lose them
    // and fail the exact comparison at the end.
    const double when = toOleDate(QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5, 250)));
    // Each row gives a variable, its value and the text expected after the equals sign. Currency
    // is scaled by 10000, so 123456 is written as 12.3456. A date without a time part is written
    // as the day alone. The Text row carries an equals sign and a semicolon inside the value,
    // neither of which may cut it short.
    const struct {
        const char* name;
        Variant value;
        const char* stored;
    } rows[] = {
        { "Count", Variant(42), "42" },
        { "Rate", Variant(2.7), "2.7" },
        { "Price", Variant(Currency::fromScaled(123456)), "12.3456" },
        { "Day", Variant::fromDate(45356), "2024-03-05" },
        { "Moment", Variant::fromDate(when), "2024-03-05 13:04:05.250" },
        { "Flag", Variant(true), "1" },
        { "Text", Variant(QStringLiteral("Київ = центр; ")), "Київ = центр;" },
        { "Empty", Variant(QString()), "" },
    };
    for (const auto& r : rows)
        add(QString::fromLatin1(r.name), r.value);
    QFile f(ini());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A comment and a foreign section are planted first, because saving must add its own section
    // and leave the rest of the file as it was.
    f.write("; kept\n[Other]\nKey=1\n");
    f.close();
    list.SaveToIni(ini(), QStringLiteral("Vars"));
    const QString text = iniText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("; kept\n[Other]\nKey=1\n"))) << text.toStdString();
    // This looks for a substring, so it proves how each line begins and not where it ends. The
    // trimming of the trailing space in Text is checked after loading.
    for (const auto& r : rows)
        EXPECT_TRUE(text.contains(QStringLiteral("%1=%2").arg(QLatin1String(r.name), QString::fromUtf8(r.stored)))) << r.name;

    // The INI text holds no types. The second list therefore takes each ValueType from the first
    // one before it loads; that type decides how a text such as 2024-03-05 is read.
    TVariablist back;
    for (const auto& r : rows) {
        TVariable* v = back.Add();
        v->Name = QString::fromLatin1(r.name);
        v->ValueType = list.ByName(v->Name)->ValueType;
    }
    back.LoadFromIni(ini(), QStringLiteral("Vars"));
    // Values must come back identical or at least with the same text, which allows for a value
    // that returns as another kind of variant.
    for (const auto& r : rows) {
        const Variant& v = back.ByName(QString::fromLatin1(r.name))->VarValue();
        if (QLatin1String(r.name) == QLatin1String("Text"))
            EXPECT_EQ(v.toString(), QStringLiteral("Київ = центр;")); // INI values are trimmed
        else
            EXPECT_TRUE(v.identical(r.value) || v.toString() == r.value.toString()) << r.name << ": " << v.toString().toStdString();
    }
    // Compared as exact doubles: the date has to survive the trip through text down to the
    // millisecond.
    EXPECT_EQ(back.ByName(QStringLiteral("Moment"))->VarValue().toDouble(), when);
}

TEST_F(FormVars, OlderFilesAndMissingKeysRead)
{
    QFile f(ini());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Rate has no decimals and the day is written day first with dots, unlike the form SaveToIni
    // writes. There is no key for Missing.
    f.write("[Vars]\nRate=3\nDay=05.03.2024\n");
    f.close();
    TVariable* rate = add(QStringLiteral("Rate"), Variant(2.5));
    // The starting value only serves to fix the type as a date; loading replaces it.
    TVariable* day = add(QStringLiteral("Day"), Variant::fromDate(1));
    TVariable* missing = add(QStringLiteral("Missing"), Variant(7));
    list.LoadFromIni(ini(), QStringLiteral("Vars"));
    EXPECT_EQ(rate->VarValue().toDouble(), 3.0);
    // The text 3 looks like an integer, but the variable's type decides and it stays a double.
    EXPECT_EQ(rate->ValueType, Variant::varDouble);
    EXPECT_EQ(day->VarValue().toDateTime().date(), QDate(2024, 3, 5));
    // A key that is not in the file leaves both value and type alone; it does not reset the
    // variable.
    EXPECT_EQ(missing->VarValue().toInt(), 7);
    EXPECT_EQ(missing->ValueType, Variant::varInteger);
}

TEST_F(FormVars, TheEditorPanelAndItsCopyBack)
{
    vcl::Panel parent;
    // The variables are added with their groups mixed, so the panel has to collect them by group
    // itself.
    add(QStringLiteral("Shop"), Variant(QStringLiteral("Corner")), QStringLiteral("shop"), QStringLiteral("Shop name"));
    add(QStringLiteral("Rate"), Variant(2.5), QStringLiteral("Taxes"));
    add(QStringLiteral("Open"), Variant(true), QStringLiteral("Shop"));
    TVariable* since = add(QStringLiteral("Since"), Variant::fromDate(45356), QStringLiteral("Taxes"));
    TVariable* hidden = add(QStringLiteral("Secret"), Variant(QStringLiteral("s")), QStringLiteral("Taxes"));
    hidden->VisibleForEdit = false;
    TVariable* fixed = add(QStringLiteral("Code"), Variant(QStringLiteral("A1")), QStringLiteral("Taxes"));
    fixed->ReadOnly = true;
    // The first argument is the top offset of the panel; the positions below all start from 10.
    ASSERT_TRUE(list.ShowVariableListDlg(10, &parent));

    // "shop" and "Shop" sort together but make two groups; then "Taxes".
    auto* shopEdit = parent.comp<vcl::Edit>(QStringLiteral("Shop"));
    // Each editor carries the name of its variable, and its class follows the value type: text
    // gives an Edit, a boolean a CheckBox, a double a TCalcEdit and a date a DateTimePicker.
    auto* openBox = parent.comp<vcl::CheckBox>(QStringLiteral("Open"));
    auto* rateEdit = parent.comp<TCalcEdit>(QStringLiteral("Rate"));
    auto* sinceEdit = parent.comp<vcl::DateTimePicker>(QStringLiteral("Since"));
    auto* codeEdit = parent.comp<vcl::Edit>(QStringLiteral("Code"));
    ASSERT_TRUE(shopEdit && openBox && rateEdit && sinceEdit && codeEdit);
    // A variable hidden from editing gets no control at all, not an invisible one.
    EXPECT_FALSE(parent.findComponent(QStringLiteral("Secret")));
    int bevels = 0;
    for (vcl::Component* c : parent.components())
        bevels += qobject_cast<vcl::Bevel*>(c) != nullptr;
    // One bevel for each group heading: shop, Shop and Taxes.
    EXPECT_EQ(bevels, 3);
    // Geometry: a heading takes 15 pixels, a row 24; editors at 145 with their widths.
    EXPECT_EQ(shopEdit->top(), 10 + 15);
    EXPECT_EQ(shopEdit->left(), 145);
    EXPECT_EQ(shopEdit->width(), 250);
    EXPECT_EQ(openBox->top(), 10 + 15 + 24 + 15);
    // Two headings and two rows lie above, plus its own heading: 10 + 15 + 24 + 15 + 24 + 15 =
    // 103. Rate leads its group although Code would sort before it, so rows are not ordered by
    // name.
    EXPECT_EQ(rateEdit->top(), 10 + 15 + 24 + 15 + 24 + 15);
    EXPECT_EQ(rateEdit->width(), 100);
    EXPECT_EQ(shopEdit->tabOrder(), 0);
    EXPECT_TRUE(codeEdit->readOnly());
    // A read-only editor is also skipped by the Tab key.
    EXPECT_FALSE(codeEdit->tabStop());
    EXPECT_EQ(rateEdit->value(), 2.5);

    // These edits touch only the controls; the variables keep their old values until
    // SetVariableByControl copies them back.
    shopEdit->setText(QStringLiteral("Big market"));
    openBox->setChecked(false);
    rateEdit->setValue(7.25);
    sinceEdit->setDateTime(QDateTime(QDate(2025, 1, 2), QTime()));
    EXPECT_TRUE(list.SetVariableByControl(&parent));
    EXPECT_EQ(list.ByName(QStringLiteral("Shop"))->VarValue().toString(), QStringLiteral("Big market"));
    EXPECT_FALSE(list.ByName(QStringLiteral("Open"))->VarValue().toBool());
    EXPECT_EQ(list.ByName(QStringLiteral("Rate"))->VarValue().toDouble(), 7.25);
    EXPECT_EQ(since->VarValue().toDateTime().date(), QDate(2025, 1, 2));
    // With no control to read from, the hidden variable must keep its value through the copy-back.
    EXPECT_EQ(hidden->VarValue().toString(), QStringLiteral("s"));

    // A second panel on the same parent replaces the first.
    const int count = parent.componentCount();
    ASSERT_TRUE(list.ShowVariableListDlg(10, &parent));
    // An equal count shows that the old controls were removed; leftovers would also leave two
    // components with the same name.
    EXPECT_EQ(parent.componentCount(), count);
}

TEST_F(FormVars, StreamedWithTheFormAndUsedFromScripts)
{
    auto* form = new TKXForm();
    // The four items cover a plain double, a variable with neither type nor value, and a date and
    // an amount of money that are written as bare numbers.
    vcl::readComponent(formText(QStringLiteral("object F: TKXForm\n"
                                               "  Variablist = <\n"
                                               "    item\n"
                                               "      Name = 'Rate'\n"
                                               "      ValueType = 5\n"
                                               "      VarValue = 2.7\n"
                                               "    end\n"
                                               "    item\n"
                                               "      Name = 'Shop'\n"
                                               "      VisibleForEdit = False\n"
                                               "    end\n"
                                               "    item\n"
                                               "      Name = 'Since'\n"
                                               "      ValueType = 7\n"
                                               "      VarValue = 45001.25\n"
                                               "    end\n"
                                               "    item\n"
                                               "      Name = 'Price'\n"
                                               "      ValueType = 6\n"
                                               "      VarValue = 12.5\n"
                                               "    end>\n"
                                               "end\n")),
        form);
    ASSERT_EQ(form->Variablist()->count(), 4);
    EXPECT_EQ(form->Variablist()->Items(0)->VarValue().toDouble(), 2.7);
    EXPECT_TRUE(form->Variablist()->Items(1)->VarValue().isNull());
    // The stream hands dates and money back as plain numbers: they take the variable's type.
    EXPECT_TRUE(form->Variablist()->Items(2)->VarValue().identical(Variant::fromDate(45001.25)));
    // 12.5 in the stream becomes Currency, which is 125000 at a scale of 10000.
    EXPECT_TRUE(form->Variablist()->Items(3)->VarValue().identical(Variant(Currency::fromScaled(125000))));
    const QString written = QString::fromUtf8(vcl::writeComponent(form));
    EXPECT_TRUE(written.contains(QStringLiteral("VarValue = 2.7"))) << written.toStdString();
    // Four variables but three values: Shop has none, so its line is left out.
    EXPECT_EQ(written.count(QStringLiteral("VarValue")), 3); // Null is not stored
    delete form;

    script::Scripter s;
    // The script saves 12.5, overwrites it with 0 and loads it back, so only a working load can
    // print 12.5. Both %1 marks are replaced by the one path argument. The final lookup uses TOTAL
    // to show that scripts get the same case folding.
    s.setScriptText(QStringLiteral("var L, V;\nbegin\n"
                                   "  L := TVariablist.Create(nil);\n"
                                   "  V := L.Add;\n  V.Name := 'Total';\n  V.VarValue := 12.5;\n"
                                   "  L.SaveToIni('%1', 'S');\n"
                                   "  V.VarValue := 0;\n"
                                   "  L.LoadFromIni('%1', 'S');\n"
                                   "  Debug.Print(FloatToStr(L.Items[L.FindByname('TOTAL')].VarValue));\n"
                                   "end.")
            .arg(ini()));
    s.Run();
    EXPECT_EQ(printed(), QStringList({ QStringLiteral("12.5") }));
}

} // namespace
} // namespace vmo::kx::test
