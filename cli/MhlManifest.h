// One generation of an ASC MHL (urn:ASC:MHL:v2.0) hash list: the files a run wrote into one
// destination, with their sizes, modification dates and hashes, and who made them. Composed as
// text here; MhlFolder writes it into the destination's ascmhl folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One file of the list.
struct MhlFile {
    std::string path;       // relative to the destination's root; '/' between folders (on
                            //   Windows '\' too, written as '/')
    uint64_t size = 0;      // bytes
    int64_t modified = 0;   // the file's modification time, seconds since 1970-01-01 UTC
    std::string xxh64;      // XXH64 (seed 0) of its bytes, 16 lower-case hex digits
    std::string xxh3;       // XXH3-64 (seed 0), 16 lower-case hex digits
    int64_t hashed = 0;     // when the hashes were taken (or compared), seconds UTC
    bool verified = false;  // read back from the device and matched: "verified"; else "original"
};

// The creator of the generation.
struct MhlCreator {
    int64_t created = 0;   // seconds since 1970-01-01 UTC; also in the manifest's name
    std::string hostName;  // the computer's name
    std::string toolName = "Tolvane";
    std::string toolVersion;
    std::string author;   // the person; empty: none
    std::string comment;  // a note; empty: none
};

// "in-place": files hashed where they lie; "transfer": files copied here from elsewhere.
enum MhlProcess { MHL_IN_PLACE, MHL_TRANSFER };

struct MhlGeneration {
    MhlCreator creator;
    MhlProcess process = MHL_TRANSFER;
    std::vector<MhlFile> files;
};

// Empty when the generation can be written; otherwise why not: text XML cannot hold (control
// characters, bytes that are no UTF-8), an empty or absolute path, a hash that is not 16
// lower-case hex digits, no host name or tool version, a date before 1970 or after 9999.
std::string CheckMhlGeneration(const MhlGeneration& generation);

// The manifest's whole text, UTF-8, its files in the byte order of their paths. Call it only
// for a generation CheckMhlGeneration accepts.
std::string ComposeMhlManifest(const MhlGeneration& generation);

// "0003_Gig_2024-05-01_201530Z.mhl": the generation's number in four digits (more past 9999), the
// name of the folder that holds the ascmhl folder, and the creation time in UTC.
std::string MhlManifestName(int number, const std::string& folderName, int64_t created);

// "2024-05-01T20:15:30+00:00": seconds since 1970-01-01 UTC as an XML Schema dateTime.
std::string MhlDateTime(int64_t seconds);
