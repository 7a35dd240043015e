/*
 * Checks the one-line verdict on whether a card may be formatted by bending one good outcome in a
 * different way for each case. The loop at the end builds a new outcome with TwoGoodCopies, lets
 * the row's function change it in place and compares the whole text of FormatVerdict with the
 * row's line. No row sees another's changes, so rows can be added or moved freely. Destinations,
 * their disks and the copy states of a file are matched by index, which the changes rely on.
 */
#include <gtest/gtest.h>

#include "FormatVerdict.h"

namespace {

// The card E:\ (disk "card") with two files, copied to F:\Gig and G:\Gig on disks "f" and "g",
// every copy verified.
OffloadOutcome TwoGoodCopies() {
    OffloadOutcome outcome;
    outcome.card = "E:\\";
    outcome.cardDisks = {"card"};
    outcome.destinations = {"F:\\Gig", "G:\\Gig"};
    outcome.destinationDisks = {"f", "g"};
    outcome.verified = true;
    // Copy state i belongs to destination i: files[1].copies[1] is the LOG on G:\Gig, so setting
    // it to COPY_MISSING must give "G:\Gig lacks E:\ZOOM0001.LOG".
    outcome.files = {{"E:\\ZOOM0001.WAV", {COPY_VERIFIED, COPY_VERIFIED}},
                     {"E:\\ZOOM0001.LOG", {COPY_VERIFIED, COPY_VERIFIED}}};
    return outcome;
}

}  // namespace

TEST(FormatVerdict, SafeOnlyWithTwoVerifiedCopiesOnTwoOtherDisks) {
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so a row can change
        // nothing but the outcome handed to it.
        void (*change)(OffloadOutcome&);
        const char* line;
    };
    const Case cases[] = {
        {"two verified copies on two disks", [](OffloadOutcome&) {},
         "safe to format: every file of E:\\ verified on 2 copies on 2 disks"},
        {"no --verify", [](OffloadOutcome& o) { o.verified = false; },
         "not safe to format: the copies were not read back (--verify)"},
        {"one destination",
         [](OffloadOutcome& o) {
             // Only the destination lists shrink. Both files keep two copy states, and the verdict
             // must still be about the single destination.
             o.destinations.pop_back();
             o.destinationDisks.pop_back();
         },
         "not safe to format: one destination only; copies on two disks are needed"},
        {"no files", [](OffloadOutcome& o) { o.files.clear(); },
         "not safe to format: no file of E:\\ was copied"},
        {"two destinations on one disk", [](OffloadOutcome& o) { o.destinationDisks[1] = "f"; },
         "not safe to format: F:\\Gig and G:\\Gig lie on one disk"},
        {"a destination on the card's disk",
         [](OffloadOutcome& o) { o.destinationDisks[0] = "card"; },
         "not safe to format: F:\\Gig lies on the card's disk"},
        {"a disk that cannot be told", [](OffloadOutcome& o) { o.destinationDisks[1] = ""; },
         "not safe to format: the disk of G:\\Gig cannot be told"},
        {"a copy missing", [](OffloadOutcome& o) { o.files[1].copies[1] = COPY_MISSING; },
         "not safe to format: G:\\Gig lacks E:\\ZOOM0001.LOG"},
        {"a copy not read back", [](OffloadOutcome& o) { o.files[0].copies[0] = COPY_WRITTEN; },
         "not safe to format: the copy of E:\\ZOOM0001.WAV on F:\\Gig was not read back"},
        {"a copy that did not match", [](OffloadOutcome& o) { o.files[1].copies[0] = COPY_FAILED; },
         "not safe to format: the copy of E:\\ZOOM0001.LOG on F:\\Gig did not match the card"},
        {"the first reason of two",
         [](OffloadOutcome& o) {
             // Two bad copies are set before the disk clash, yet the disk clash is the line
             // expected: where a destination lies is reported ahead of the state of its copies.
             o.files[1].copies[1] = COPY_FAILED;
             o.files[0].copies[1] = COPY_MISSING;
             o.destinationDisks[0] = "card";
         },
         "not safe to format: F:\\Gig lies on the card's disk"},
        {"a third copy that failed, two good on two disks",
         [](OffloadOutcome& o) {
             o.destinations.push_back("H:\\Gig");
             o.destinationDisks.push_back("h");
             // H:\Gig has a bad WAV but a good LOG, so it does not count as a copy of the card. F
             // and G still make 2 copies on 2 disks, and the failure on H does not turn the
             // verdict.
             o.files[0].copies.push_back(COPY_FAILED);
             o.files[1].copies.push_back(COPY_VERIFIED);
         },
         "safe to format: every file of E:\\ verified on 2 copies on 2 disks"},
        {"three copies on two disks",
         [](OffloadOutcome& o) {
             o.destinations.push_back("H:\\Gig");
             // H:\Gig shares disk "g" with G:\Gig, so the copies rise to 3 while the distinct
             // disks stay at 2.
             o.destinationDisks.push_back("g");
             o.files[0].copies.push_back(COPY_VERIFIED);
             o.files[1].copies.push_back(COPY_VERIFIED);
         },
         "safe to format: every file of E:\\ verified on 3 copies on 2 disks"},
        {"a card whose disk cannot be told", [](OffloadOutcome& o) { o.cardDisks = {""}; },
         "not safe to format: the disk of E:\\ cannot be told"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OffloadOutcome outcome = TwoGoodCopies();
        c.change(outcome);
        EXPECT_EQ(c.line, FormatVerdict(outcome));
    }
}
