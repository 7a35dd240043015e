// Writes one ASC MHL generation into a destination for the command-line tests, from files that
// lie there already, hashed as they are:
//
//   write-test-mhl ROOT CREATED [--verified] [--author NAME] [--comment TEXT] FILE...
//
// CREATED: seconds since 1970 UTC. Each FILE is a path relative to ROOT, with this system's
// separators. Prints the manifest's path and its C4 id on one line; exit status 1 with the
// reason on stderr when the generation cannot be written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "HostName.h"
#include "MhlFileHashes.h"
#include "MhlFolder.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr,
                "usage: write-test-mhl ROOT CREATED [--verified] [--author NAME] "
                "[--comment TEXT] FILE...\n");
        return 2;
    }
    const std::string root = argv[1];
    MhlGeneration generation;
    generation.creator.created = strtoll(argv[2], nullptr, 10);
    generation.creator.hostName = LocalHostName();
    generation.creator.toolVersion = "0.0-test";
    bool verified = false;
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--verified") == 0) {
            verified = true;
        } else if (strcmp(argv[i], "--author") == 0 && i + 1 < argc) {
            generation.creator.author = argv[++i];
        } else if (strcmp(argv[i], "--comment") == 0 && i + 1 < argc) {
            generation.creator.comment = argv[++i];
        } else {
            MhlFile file;
            if (!DescribeFileForMhl(root, argv[i], generation.creator.created, verified, file)) {
                fprintf(stderr, "cannot read %s\n", argv[i]);
                return 1;
            }
            generation.files.push_back(file);
        }
    }
    MhlWritten written;
    const std::string failure = WriteMhlGeneration(root, generation, &written);
    if (!failure.empty()) {
        fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    printf("%s %s\n", written.manifestPath.c_str(), written.c4.c_str());
    return 0;
}
