// SPDX-License-Identifier: MIT
#include "file_naming.h"

#include "rename_noreplace.h"
#include "tag_text.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

// Checks how file names are built from tag texts and how files are then renamed without replacing
// anything. The naming tests parse a pattern with NamePattern, fill a TagTexts with Texts and pass
// both to FileNameFromTags with the old name, which supplies the extension. NamePattern reports a
// parse failure without stopping the test and goes on with a default pattern, so an empty optional
// is never dereferenced. Planning is tested on plain strings, while the rename test works on real
// files in a temporary folder.
TagPattern NamePattern(std::string_view text) {
    Failure error;
    std::optional<TagPattern> pattern = ParseTagPattern(text, PatternUse::NameFromTags, error);
    EXPECT_TRUE(pattern) << FailureText(error);
    return pattern.value_or(TagPattern{});
}

// The slots are positional: 0 feeds %title%, 1 %artist% and 2 %game%. Further slots keep their
// default.
TagTexts Texts(std::string title, std::string artist = "", std::string game = "") {
    TagTexts texts;
    texts[0] = std::move(title);
    texts[1] = std::move(artist);
    texts[2] = std::move(game);
    return texts;
}

TEST(FileNaming, FillsThePatternAndKeepsTheExtension) {
    struct Case {
        const char *name;
        const char *pattern;
        TagTexts texts;
        const char *oldName;
        std::string newName;
    };
    // Forbidden and control characters each become one underscore, even when a control character
    // takes two bytes: C2 85 gives a single "_", while C2 A0 lies outside the control range and
    // stays. Spaces and dots are stripped from both ends of the filled name, not from each tag.
    // Some literals are split because a hex escape would otherwise swallow a following letter such
    // as "c".
    const Case cases[] = {
        {"plain", "%artist% - %title%", Texts("Opening", "Koshiro"), "03.s98",
         "Koshiro - Opening.s98"},
        {"extension as it was", "%title%", Texts("Opening"), "x.S98", "Opening.S98"},
        {"only the last extension", "%title%", Texts("Opening"), "a.b.s98", "Opening.s98"},
        {"no extension", "%title%", Texts("Opening"), "noext", "Opening"},
        {"leading-dot name", "%title%", Texts("Opening"), ".s98", "Opening.s98"},
        {"japanese", "%game% %title%", Texts("序曲", "", "イースⅡ"), "01.s98", "イースⅡ 序曲.s98"},
        {"every forbidden character", "%title%", Texts("a\\b/c:d*e?f\"g<h>i|j"), "x.s98",
         "a_b_c_d_e_f_g_h_i_j.s98"},
        {"control characters", "%title%",
         Texts("a\tb\x01"
               "c\x1f"
               "d\x7f"
               "e\xc2\x85"
               "f\xc2\x9f"),
         "x.s98", "a_b_c_d_e_f_.s98"},
        {"C1 range only", "%title%", Texts("\xc2\xa0x\xc2\x80"), "x.s98", "\xc2\xa0x_.s98"},
        {"a literal slash", "%game%/%title%", Texts("Opening", "", "Ys"), "x.s98",
         "Ys_Opening.s98"},
        {"trimmed at both ends", "%title%", Texts("  . Open ing .. "), "x.s98", "Open ing.s98"},
        {"trimmed after filling", " %title% ", Texts("Opening."), "x.s98", "Opening.s98"},
        {"a tab is replaced, not trimmed", "%title%", Texts("\tOpening"), "x.s98", "_Opening.s98"},
        {"literal only", "Opening", Texts(""), "x.s98", "Opening.s98"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const NewFileName name = FileNameFromTags(NamePattern(c.pattern), c.texts, c.oldName);
        EXPECT_FALSE(name.error.Failed());
        EXPECT_EQ(name.name, c.newName);
    }
}

TEST(FileNaming, RefusesNamesThatComeOutEmpty) {
    // The last title holds only spaces and dots, so trimming leaves nothing; the extension alone
    // does not count as a name.
    for (const char *title : {"", "  ", " .. . "}) {
        SCOPED_TRACE(title);
        const NewFileName name = FileNameFromTags(NamePattern("%title%"), Texts(title), "x.s98");
        EXPECT_EQ(FailureText(name.error), "empty name");
        EXPECT_EQ(name.name, "");
    }
    // A pattern parsed for matching cannot name a file either.
    Failure error;
    // Parsed directly because NamePattern asks for NameFromTags. The parse succeeds here, and the
    // refusal has to come from FileNameFromTags.
    const TagPattern any = *ParseTagPattern("%*% %title%", PatternUse::TagsFromName, error);
    EXPECT_EQ(FailureText(FileNameFromTags(any, Texts("x"), "x.s98").error),
              "%*% cannot name a file");
}

TEST(FileNaming, CutsLongNamesAtACharacterBoundaryBeforeTheExtension) {
    std::string kana;  // 100 characters of 3 bytes: 251 bytes of room end inside the 84th
    for (int i = 0; i < 100; ++i)
        kana += "あ";
    NewFileName name = FileNameFromTags(NamePattern("%title%"), Texts(kana), "x.s98");
    // The limit of 255 bytes less 4 for ".s98" leaves 251. 83 characters take 249 bytes and an
    // 84th would need 252, so the result is 253 bytes long.
    EXPECT_EQ(name.name, kana.substr(0, 83 * 3) + ".s98");
    EXPECT_TRUE(IsValidUtf8(name.name));

    name = FileNameFromTags(NamePattern("%title%"), Texts(std::string(300, 'x')), "x.s98");
    // Single-byte letters can use all the room: 251 + 4 reaches the limit exactly.
    EXPECT_EQ(name.name, std::string(251, 'x') + ".s98");
    EXPECT_EQ(name.name.size(), MaxFileNameBytes);

    // A cut that ends on a space drops it, as at any other end of the name.
    name = FileNameFromTags(NamePattern("%title% %artist%"),
                            Texts(std::string(250, 'x'), "yyyyyyyyyy"), "x.s98");
    // The filled text is 250 + 1 + 10 bytes. Cutting at 251 leaves the space last, so trimming has
    // to happen after the cut as well.
    EXPECT_EQ(name.name, std::string(250, 'x') + ".s98");

    // The extension always stays whole.
    const std::string longExtension = std::string(".").append(200, 'e');
    // The extension is 201 bytes with its dot, which leaves 255 - 201 = 54 for the title.
    name =
        FileNameFromTags(NamePattern("%title%"), Texts(std::string(100, 't')), "x" + longExtension);
    EXPECT_EQ(name.name, std::string(54, 't') + longExtension);
}

TEST(FileNaming, PlansARunFirstClaimantFirst) {
    const RenameRequest requests[] = {
        {"/m", "1.s98", "A.s98"},      // gets A
        {"/m", "2.s98", "A.s98"},      // wants A too: clash
        {"/other", "3.s98", "A.s98"},  // another folder: fine
        {"/m", "B.s98", "B.s98"},      // keeps its name
        {"/m", "4.s98", ""},           // refused before planning
        {"/m", "5.s98", "a.s98"},      // differs in case: another name
        {"/m", "6.s98", "A.s98"},      // a third claimant: clash as well
    };
    const std::vector<RenameStep> expected = {
        RenameStep::Rename, RenameStep::Clash,  RenameStep::Rename, RenameStep::Unchanged,
        RenameStep::NoName, RenameStep::Rename, RenameStep::Clash,
    };
    // Steps come back one per request, in the order of the requests. A claim is the folder
    // together with the exact name.
    EXPECT_EQ(PlanRenames(requests), expected);
}

TEST(FileNaming, RenamesNeverOverAnotherFile) {
    TempDir dir;
    // The two files differ in content, so the later reads show which one stands under each name.
    WriteBytes(dir / "old.s98", {1});
    WriteBytes(dir / "taken.s98", {2});
    EXPECT_TRUE(FileNameTaken(dir.Path(), "taken.s98"));
    EXPECT_FALSE(FileNameTaken(dir.Path(), "new.s98"));
    EXPECT_EQ(RenameInFolder(dir.Path(), "old.s98", "taken.s98").code, FailureCode::NameTaken);
#if !defined(_WIN32)  // symbolic links need a privilege on Windows that tests do not have
    // The link's target does not exist, so a check that follows links would call the name free.
    std::filesystem::create_symlink("nowhere", dir / "link.s98");
    EXPECT_TRUE(FileNameTaken(dir.Path(), "link.s98"));  // a dangling link takes its name
    EXPECT_EQ(RenameInFolder(dir.Path(), "old.s98", "link.s98").code, FailureCode::NameTaken);
    // A rename over the link would have left a regular file here.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.s98"));
#endif
    EXPECT_EQ(ReadBytes(dir / "old.s98"), Bytes{1});
    EXPECT_EQ(ReadBytes(dir / "taken.s98"), Bytes{2});

    EXPECT_FALSE(RenameInFolder(dir.Path(), "old.s98", "新しい.s98").Failed());
    EXPECT_FALSE(std::filesystem::exists(dir / "old.s98"));
    EXPECT_EQ(ReadBytes(dir / "新しい.s98"), Bytes{1});

    EXPECT_EQ(FailureText(RenameInFolder(dir.Path(), "gone.s98", "x.s98")),
              "cannot rename: No such file or directory");
    // The lower-level call returns the errno value itself, which RenameFailure turns into a
    // Failure.
    EXPECT_EQ(RenameNoReplace(dir / "gone.s98", dir / "x.s98"), ENOENT);
}

TEST(FileNaming, FailureTextsCarryTheSystemsWords) {
    // EEXIST and EINVAL have wording of their own; EACCES shows the system's text after the
    // prefix.
    EXPECT_EQ(FailureText(RenameFailure(EEXIST)), "name already taken");
    EXPECT_EQ(FailureText(RenameFailure(EACCES)), "cannot rename: Permission denied");
    EXPECT_EQ(FailureText(RenameFailure(EINVAL)),
              "cannot rename: the file system cannot rename without the risk of overwriting");
}

}  // namespace
