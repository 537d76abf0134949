// The open document's owner: each change signalled once, none for a set to the same value; the
// file and its base name change together; the autosave claimed once and held off by pauses that
// end with their scope, also when the work inside throws.
#include "dbstore/OpenDocument.h"
#include "dbstore/ViewOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Counts every signal of the document while it lives.
struct Spies {
    std::vector<int> seen = std::vector<int>(7, 0);  // file, base, draft, loading, autosave, paused, bases
    std::vector<QMetaObject::Connection> links;
    explicit Spies(TOpenDocument& d)
    {
        // Makes a slot that holds its own index and a pointer to this object, so a Spies must stay
        // where it was built while its links exist.
        auto count = [this](int i) { return [this, i] { ++seen[size_t(i)]; }; };
        links = {QObject::connect(&d, &TOpenDocument::fileChanged, count(0)),
                 QObject::connect(&d, &TOpenDocument::baseNameChanged, count(1)),
                 QObject::connect(&d, &TOpenDocument::draftChanged, count(2)),
                 QObject::connect(&d, &TOpenDocument::loadingChanged, count(3)),
                 QObject::connect(&d, &TOpenDocument::autosaveRunningChanged, count(4)),
                 QObject::connect(&d, &TOpenDocument::autosavePausedChanged, count(5)),
                 QObject::connect(&d, &TOpenDocument::basesChangedChanged, count(6))};
    }
    ~Spies()
    {
        // The links have no context object and would last as long as the document, which outlives
        // each Spies in the loop below. Left connected, the next case would write into a destroyed
        // vector.
        for (const auto& l : links)
            QObject::disconnect(l);
    }
    std::vector<int> counts() const { return seen; }
};

} // namespace

TEST(OpenDocument, EachChangeIsSignalledOnceAndASameValueSetNotAtAll)
{
    struct Case {
        const char* name;
        std::function<void(TOpenDocument&)> change;
        std::vector<int> signalled;  // file, base, draft, loading, autosave, paused, bases
    };
    // The order of the rows matters. The second row signals the base alone because the first left
    // /a/x.sim in place and /a/x.xlsx becomes /b/x.xlsx; moving or removing a row changes what
    // later rows should expect.
    const std::vector<Case> cases{
        {"file and base", [](TOpenDocument& d) { d.setFile("/a/x.sim", "/a/x.xlsx"); }, {1, 1, 0, 0, 0, 0, 0}},
        {"same file, other base", [](TOpenDocument& d) { d.setFile("/a/x.sim", "/b/x.xlsx"); }, {0, 1, 0, 0, 0, 0, 0}},
        {"other file, same base", [](TOpenDocument& d) { d.setFile("/a/y.sim", "/b/x.xlsx"); }, {1, 0, 0, 0, 0, 0, 0}},
        {"same file and base", [](TOpenDocument& d) { d.setFile("/a/y.sim", "/b/x.xlsx"); }, {0, 0, 0, 0, 0, 0, 0}},
        {"base alone", [](TOpenDocument& d) { d.setBaseName("/c/z.xlsx"); }, {0, 1, 0, 0, 0, 0, 0}},
        {"base alone again", [](TOpenDocument& d) { d.setBaseName("/c/z.xlsx"); }, {0, 0, 0, 0, 0, 0, 0}},
        {"draft", [](TOpenDocument& d) { d.setDraft(true); }, {0, 0, 1, 0, 0, 0, 0}},
        {"draft again", [](TOpenDocument& d) { d.setDraft(true); }, {0, 0, 0, 0, 0, 0, 0}},
        {"loading", [](TOpenDocument& d) { d.setLoading(true); }, {0, 0, 0, 1, 0, 0, 0}},
        {"loading again", [](TOpenDocument& d) { d.setLoading(true); }, {0, 0, 0, 0, 0, 0, 0}},
        {"loaded", [](TOpenDocument& d) { d.setLoading(false); }, {0, 0, 0, 1, 0, 0, 0}},
        {"bases changed twice",
         [](TOpenDocument& d) {
             // The first mark turns the flag on and is signalled; the second finds it on, so the
             // count is 1.
             d.markBasesChanged();
             d.markBasesChanged();
         },
         {0, 0, 0, 0, 0, 0, 1}},
        {"bases archived", [](TOpenDocument& d) { d.clearBasesChanged(); }, {0, 0, 0, 0, 0, 0, 1}},
        {"bases archived again", [](TOpenDocument& d) { d.clearBasesChanged(); }, {0, 0, 0, 0, 0, 0, 0}},
        {"autosave claimed and ended",
         [](TOpenDocument& d) {
             // Two signals are due: one for the claim, one for the first end. The second end finds
             // no copy running and must stay silent.
             ASSERT_TRUE(d.beginAutosave());
             d.endAutosave();
             d.endAutosave();
         },
         {0, 0, 0, 0, 2, 0, 0}},
        {"nested pauses",
         [](TOpenDocument& d) {
             // The pauses are held in named variables because a discarded result would end its
             // pause at once. Paused turns true with the outer one and false when the outer one
             // goes, after the inner; that makes 2 signals, not 4.
             const auto outer = d.pauseAutosave();
             const auto inner = d.pauseAutosave();
         },
         {0, 0, 0, 0, 0, 2, 0}},
        {"new document", [](TOpenDocument& d) { d.clearFile(); }, {1, 1, 0, 0, 0, 0, 0}},
        {"new document again", [](TOpenDocument& d) { d.clearFile(); }, {0, 0, 0, 0, 0, 0, 0}},
    };
    // One document through all cases: each starts where the one before left it.
    TOpenDocument doc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built before the change and destroyed at the end of each pass, so the counts start from
        // zero and cover this case alone.
        Spies spies(doc);
        c.change(doc);
        EXPECT_EQ(spies.counts(), c.signalled);
    }
}

TEST(OpenDocument, ListenersOfTheFileReadTheNewBaseName)
{
    TOpenDocument doc;
    doc.setFile("/a/x.sim", "/a/x.xlsx");
    QString baseSeen, fileSeen;
    // These slots run inside setFile, at the moment of the signal. Both names must therefore be
    // stored before either signal goes out; if the file were signalled before the base was stored,
    // baseSeen would be /a/x.xlsx.
    QObject::connect(&doc, &TOpenDocument::fileChanged, [&] { baseSeen = doc.baseName(); });
    QObject::connect(&doc, &TOpenDocument::baseNameChanged, [&] { fileSeen = doc.fileName(); });
    doc.setFile("/b/y.sim", "/b/y.xlsx");
    EXPECT_EQ(baseSeen, "/b/y.xlsx");
    EXPECT_EQ(fileSeen, "/b/y.sim");
    EXPECT_TRUE(doc.hasFile());
}

TEST(OpenDocument, OneAutosaveAtATimeAndNoneWhilePaused)
{
    TOpenDocument doc;
    ASSERT_TRUE(doc.beginAutosave());
    // A refused claim must leave the first one standing, and it must not be paired with an
    // endAutosave, which would end the copy that is running.
    EXPECT_FALSE(doc.beginAutosave()) << "a second copy while one runs";
    doc.endAutosave();
    {
        const auto paused = doc.pauseAutosave();
        EXPECT_TRUE(doc.isAutosavePaused());
        EXPECT_FALSE(doc.beginAutosave());
        {
            // This pause ends at the brace right below. A plain paused flag would be cleared
            // there, so the pauses have to nest.
            const auto again = doc.pauseAutosave();
        }
        EXPECT_TRUE(doc.isAutosavePaused()) << "the outer pause still holds";
        EXPECT_FALSE(doc.beginAutosave());
    }
    EXPECT_FALSE(doc.isAutosavePaused());
    EXPECT_TRUE(doc.beginAutosave());
    doc.endAutosave();

    // A pause taken while a copy runs does not end the copy: it is still one at a time after.
    ASSERT_TRUE(doc.beginAutosave());
    {
        const auto paused = doc.pauseAutosave();
    }
    EXPECT_TRUE(doc.isAutosaveRunning());
    EXPECT_FALSE(doc.beginAutosave());
}

TEST(OpenDocument, PauseAndLoadingEndWithTheirScopeWhenTheWorkThrows)
{
    TOpenDocument doc;
    EXPECT_THROW(
        {
            const auto paused = doc.pauseAutosave();
            const TOpenDocument::LoadingScope loading(doc);
            EXPECT_TRUE(doc.isLoading());
            throw std::runtime_error("disk full");
        },
        std::runtime_error);
    // Both guards are locals of the block that threw, so unwinding has already destroyed them
    // here, loading first and then the pause. The claim below shows that autosave works again.
    EXPECT_FALSE(doc.isAutosavePaused());
    EXPECT_FALSE(doc.isLoading());
    EXPECT_TRUE(doc.beginAutosave());

    // A loading scope inside a load leaves the document loading.
    doc.setLoading(true);
    {
        // Loading was already true when the scope began, so it has to put back the earlier value;
        // a scope that set false at its end would cut the outer load short.
        const TOpenDocument::LoadingScope inner(doc);
    }
    EXPECT_TRUE(doc.isLoading());
}

TEST(ViewOptions, EachChangeIsSignalledOnceAndASameValueSetNotAtAll)
{
    TViewOptions v;
    int font = 0, kind = 0, folder = 0;
    QObject::connect(&v, &TViewOptions::tableFontSizeChanged, [&](int size) {
        ++font;
        // The size carried by the signal must match the getter, so the new value has to be stored
        // before the signal is sent.
        EXPECT_EQ(v.tableFontSize(), size);
    });
    QObject::connect(&v, &TViewOptions::storeKindChanged, [&] { ++kind; });
    QObject::connect(&v, &TViewOptions::suggestDocFolderChanged, [&] { ++folder; });
    // The first pass changes the three options and the second repeats the same values, so each
    // count stays at 1. This holds only while the defaults differ from the values set here. The
    // later change to 9 brings font to 2.
    for (int i = 0; i < 2; ++i) {
        v.setTableFontSize(12);
        v.setStoreKind(QStringLiteral("Магазин"));
        v.setSuggestDocFolder(false);
    }
    v.setTableFontSize(9);
    EXPECT_EQ(font, 2);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(folder, 1);
}
