// Breakpoints and watches: order, pass counts, conditions through the evaluator, and the
// item's streams.

#include "framework/project/tests/test_env.h"

#include "framework/project/debug_info.h"

namespace vmo::kx::test {
namespace {

// Installs an evaluator for the scope.
class EvaluatorScope {
public:
    // EvalFunc is global. The destructor clears it and does not bring back an earlier evaluator,
    // so these scopes must not be nested.
    explicit EvaluatorScope(TEvalFunc f) { EvalFunc = std::move(f); }
    ~EvaluatorScope() { EvalFunc = nullptr; }
};

// Add inserts at the sorted position and returns the existing breakpoint if the line already has
// one. Pointers to breakpoints stay valid through later insertions: five is used again after two
// more.
TEST(BreakPoints, AddKeepsThemSortedByLine)
{
    TBreakPoints bps;
    bps.Add(2);
    bps.Add(9);
    // Goes between 2 and 9, so its index must be 1.
    TBreakPoint* five = bps.Add(5);
    EXPECT_EQ(five->Line, 5);
    EXPECT_EQ(bps.GetItems(1), five);
    EXPECT_EQ(bps.Add(9), bps.GetItems(2)); // the existing one
    EXPECT_EQ(bps.count(), 3);
    EXPECT_EQ(bps.BreakPointByLine(5), five);
    EXPECT_EQ(bps.BreakPointByLine(6), nullptr);
    bps.Add(0);
    bps.Add(100);
    QList<int> lines;
    for (int i = 0; i < bps.count(); ++i)
        lines << bps.GetItems(i)->Line;
    EXPECT_EQ(lines, (QList<int> { 0, 2, 5, 9, 100 }));
    // New breakpoints start empty.
    EXPECT_FALSE(five->Enabled);
    EXPECT_FALSE(five->Break);
    EXPECT_EQ(five->PassCount(), 0);
    EXPECT_TRUE(five->Condition.isEmpty());
}

// With a count of n every nth pass stops and the counting begins again: 3 gives two passes without
// a stop, then one with. Counts of 0 and 1 stop on every pass.
TEST(BreakPoints, PassCounts)
{
    const struct {
        int passCount;
        const char* stops; // one letter per pass
    } rows[] = { { 0, "TTTT" }, { 1, "TTTT" }, { 2, "FTFTFT" }, { 3, "FFTFFT" } };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.passCount);
        // A new breakpoint for each row, because the passes already counted are part of its state.
        TBreakPoint bp;
        bp.SetPassCount(r.passCount);
        QString got;
        for (size_t i = 0; i < strlen(r.stops); ++i)
            got += bp.CheckPassCount() ? u'T' : u'F';
        EXPECT_EQ(got, QString::fromLatin1(r.stops));
    }
}

// CheckCondition turns whatever the evaluator returns into yes or no. When in doubt it stops: no
// evaluator, an empty condition or an error all count as true, but an empty result counts as
// false.
TEST(BreakPoints, ConditionsAndLogExpressions)
{
    TBreakPoint bp;
    bp.Condition = QStringLiteral("i > 3");
    bp.Expression = QStringLiteral("i");
    // Without an evaluator conditions hold and expressions are empty.
    EXPECT_TRUE(bp.CheckCondition());
    EXPECT_EQ(bp.Evaluate(), QString());

    // The evaluator returns this value and the rows change it, so it has to be declared before the
    // scope that refers to it.
    Variant next;
    QStringList seen;
    EvaluatorScope scope([&](const QString& e, bool flag) {
        EXPECT_FALSE(flag);
        seen << e;
        // The text "raise" is a signal of this test only: it makes the evaluator throw, so a
        // failing condition fits into the same table.
        if (next.isString() && next.rawString() == QLatin1String("raise"))
            throw std::runtime_error("boom");
        return next;
    });
    const struct {
        Variant value;
        bool holds;
    } rows[] = {
        { Variant(true), true },                       // a Boolean from any language
        { Variant(false), false },
        { Variant(QStringLiteral("True")), true },      // the text of older evaluators
        { Variant(QStringLiteral("true")), false },     // only "True" counts as text
        { Variant(1), true },
        { Variant(0), false },
        { Variant(), false },
        { Variant(QStringLiteral("raise")), true },     // an error stops, so that it is seen
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value.toDisplayString().toStdString());
        next = r.value;
        EXPECT_EQ(bp.CheckCondition(), r.holds);
    }
    next = Variant(42);
    EXPECT_EQ(bp.Evaluate(), QStringLiteral("42"));
    bp.Condition.clear();
    EXPECT_TRUE(bp.CheckCondition());
    // An empty condition is not passed to the evaluator: the last text it saw is still the "i"
    // from Evaluate.
    EXPECT_EQ(seen.last(), QStringLiteral("i"));
}

// Evaluate stores its result in Value and also returns it. Unlike a condition, a watch shows the
// error text in place of a value.
TEST(Watches, EvaluateFormatsTheValue)
{
    TDebugExpressions watches;
    TDebugExpression* w = watches.Add();
    w->Expression = QStringLiteral("x");
    // An old value must not survive: without an evaluator the result is empty and overwrites it.
    w->Value = QStringLiteral("stale");
    EXPECT_EQ(w->Evaluate(), QString());
    EXPECT_EQ(w->Value, QString());
    Variant next(255);
    EvaluatorScope scope([&](const QString&, bool) {
        // An empty value makes the evaluator fail, which the last step uses.
        if (next.isEmpty())
            throw rtti::Error(QStringLiteral("Undeclared identifier: 'x'"));
        return next;
    });
    EXPECT_EQ(w->Evaluate(), QStringLiteral("255"));
    w->Format = efHex;
    EXPECT_EQ(w->Evaluate(), QStringLiteral("$FF"));
    w->Format = efFloat;
    w->NumDigits = 2;
    // One third with two digits is shown as 0.33.
    next = Variant(1.0 / 3);
    EXPECT_EQ(w->Evaluate(), QStringLiteral("0.33"));
    next = Variant();
    EXPECT_EQ(w->Evaluate(), QStringLiteral("Undeclared identifier: 'x'"));
}

class DebugStreams : public ProjectTest { };

// Writes both collections, empties them in memory and reads them back. Each call that has a stream
// to write, read or remove is followed by Unlock.
TEST_F(DebugStreams, RoundTripAndEmptyCollectionsRemoveTheirStream)
{
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Lib"));
    app.root().add(ITEMID_UNIT, QStringLiteral("U"));
    TRootItem* root = build(app);
    TProjectItem* u = root->Child(0);
    // Nothing stored is no error.
    EXPECT_EQ(u->LoadDebugInfo(), S_OK);
    // With nothing to save and nothing stored, writing succeeds and creates no stream.
    EXPECT_EQ(u->WriteDebugInfo(), S_OK);
    EXPECT_FALSE(storedExists(path("app.vlap"), QStringLiteral("U\\BREAKPOINTS")));

    TBreakPoint* bp = u->BreakPoints->Add(12);
    bp->Condition = QStringLiteral("Total > 100");
    bp->Expression = QStringLiteral("Total");
    bp->DebugMessage = QStringLiteral("Итого");
    bp->Enabled = bp->Break = true;
    bp->SetPassCount(3);
    TDebugExpression* w = u->DebugExpressions->Add();
    w->Expression = QStringLiteral("Customer.Name");
    w->Enabled = true;
    w->NumDigits = 4;
    w->Format = efFloat;
    ASSERT_EQ(u->WriteDebugInfo(), S_OK);
    u->Unlock();
    EXPECT_TRUE(storedExists(path("app.vlap"), QStringLiteral("U\\BREAKPOINTS")));

    // Emptied first, so whatever is there after loading must come from the file.
    u->BreakPoints->clear();
    u->DebugExpressions->clear();
    ASSERT_EQ(u->LoadDebugInfo(), S_OK);
    u->Unlock();
    // The first item is used right below, so a wrong count has to end the test here.
    ASSERT_EQ(u->BreakPoints->count(), 1);
    TBreakPoint* back = u->BreakPoints->GetItems(0);
    EXPECT_EQ(back->Line, 12);
    EXPECT_EQ(back->Condition, QStringLiteral("Total > 100"));
    EXPECT_EQ(back->DebugMessage, QStringLiteral("Итого"));
    EXPECT_TRUE(back->Enabled && back->Break);
    // A breakpoint read back counts its passes from the start.
    EXPECT_EQ(back->PassCount(), 3);
    EXPECT_FALSE(back->CheckPassCount());
    EXPECT_FALSE(back->CheckPassCount());
    EXPECT_TRUE(back->CheckPassCount());
    ASSERT_EQ(u->DebugExpressions->count(), 1);
    EXPECT_EQ(u->DebugExpressions->GetItems(0)->Expression, QStringLiteral("Customer.Name"));
    EXPECT_EQ(u->DebugExpressions->GetItems(0)->Format, int(efFloat));
    EXPECT_EQ(u->DebugExpressions->GetItems(0)->NumDigits, 4);

    // Saving with no breakpoints removes the stream.
    u->BreakPoints->clear();
    ASSERT_EQ(u->WriteDebugInfo(), S_OK);
    u->Unlock();
    EXPECT_FALSE(storedExists(path("app.vlap"), QStringLiteral("U\\BREAKPOINTS")));
    // The two collections have streams of their own: removing the one for breakpoints leaves the
    // watches stored.
    EXPECT_TRUE(storedExists(path("app.vlap"), QStringLiteral("U\\DEBUGEXPRESSIONS")));
}

TEST_F(DebugStreams, AStreamThatCannotBeReadIsReported)
{
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Lib"));
    app.root().add(ITEMID_UNIT, QStringLiteral("U")).stream(QStringLiteral("BREAKPOINTS"), "garbage");
    TRootItem* root = build(app);
    TProjectItem* u = root->Child(0);
    // Present before the load, to show that a failed load does not empty the collection.
    u->BreakPoints->Add(1);
    // Any failure code will do; the point is that unreadable data is not taken for a missing
    // stream, which counts as success.
    EXPECT_TRUE(Failed(u->LoadDebugInfo()));
    u->Unlock();
    EXPECT_EQ(u->BreakPoints->count(), 1);
}

} // namespace
} // namespace vmo::kx::test
