/*
 * Lays a task's channels out over outputs and works out the path and the iXML chunk of one output
 * at a time. PlanOutputSet asks for both per output, the path first, though neither needs the
 * other. Both look a channel's name up through GivenName, so a given name takes the place of the
 * recording's in the file name and in the chunk alike. The path holds it made safe for file names,
 * the chunk holds it as XML text.
 */
#include "OutputList.h"
#include "OutputNames.h"

#include <cstdio>
#include <cstring>

#include "IxmlChunk.h"
#include "OutputContainer.h"
#include "OutputSamples.h"
#include "TaskTable.h"

namespace {

// The pointer leads into `list` and holds only while its names are unchanged. A list of names
// shorter than the channels counts as empty entries.
const std::string* GivenName(const OutputList& list, int32_t channel) {
    const size_t c = static_cast<size_t>(channel);
    return c < list.names.size() && !list.names[c].empty() ? &list.names[c] : nullptr;
}

bool AnyNameGiven(const OutputList& list) {
    for (const std::string& name : list.names) {
        if (!name.empty()) {
            return true;
        }
    }
    return false;
}

// A name as XML text: the three characters markup gives a meaning to, written as entities.
std::string XmlText(const std::string& text) {
    // One pass over the source text keeps the ampersand of an entity just written from being
    // escaped again.
    std::string escaped;
    for (char c : text) {
        if (c == '&') {
            escaped += "&amp;";
        } else if (c == '<') {
            escaped += "&lt;";
        } else if (c == '>') {
            escaped += "&gt;";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

OutputList LayoutOutputList(int32_t channels, int32_t groupWidth) {
    OutputList list;
    // A width of 0 would never advance, hence the test. A last group that is not full is left out:
    // 5 channels in pairs give 0-1 and 2-3, and channel 4 is in no output.
    for (int32_t first = 0; groupWidth > 0 && first + groupWidth <= channels; first += groupWidth) {
        list.outputs.emplace_back();
        for (int32_t c = first; c < first + groupWidth; ++c) {
            list.outputs.back().push_back(c);
        }
    }
    return list;
}

bool IsLayoutSplit(const OutputList& list, int32_t channels, int32_t* groupWidth) {
    if (list.outputs.empty() || list.outputs.front().empty()) {
        return false;
    }
    const int32_t width = static_cast<int32_t>(list.outputs.front().size());
    if (width * static_cast<int32_t>(list.outputs.size()) != channels) {
        return false;
    }
    // Counts on across the outputs: 0,1 then 2,3 passes, while 0,1 then 3,2 fails at the 3.
    int32_t next = 0;
    for (const std::vector<int32_t>& output : list.outputs) {
        if (static_cast<int32_t>(output.size()) != width) {
            return false;
        }
        for (int32_t channel : output) {
            if (channel != next++) {
                return false;
            }
        }
    }
    *groupWidth = width;
    return true;
}

bool BuildListedOutputPath(const TaskTable& table, int index, const OutputList& list, size_t k,
                           std::string& path) {
    path.clear();
    if (!IsTaskIndex(index) || k >= list.outputs.size() || list.outputs[k].empty()) {
        return false;
    }
    const TaskRecord& task = table.tasks[index];
    const int32_t first = list.outputs[k].front();
    const std::string* name = GivenName(list, first);
    if (name == nullptr) {
        char built[PATH_CAPACITY];
        if (!BuildOutputPath(table, index, first, built)) {
            return false;
        }
        path = built;
        return true;
    }
    char number[16];
    if (!task.trackDataValid) {
        snprintf(number, sizeof number, "_%02i", first + 1);
    } else if (task.channelIndex[first] > 200) {
        snprintf(number, sizeof number, "_O_%02i", task.channelIndex[first] - 200);
    } else {
        snprintf(number, sizeof number, "_I_%02i", task.channelIndex[first]);
    }
    std::string suffix = std::string(number) + "_" + *name;
    // Only the suffix is cleaned, since the output base is a path whose separators must stay.
    MakeFileNameSafe(&suffix[0]);
    path = std::string(task.outputBase) + suffix + OutputContainerOf(task, table.options).extension;
    // The capacity counts the closing NUL, so a path of exactly that many characters is already
    // too long.
    if (path.size() >= static_cast<size_t>(PATH_CAPACITY)) {
        path.clear();
        return false;
    }
    return true;
}

void BuildListedIxmlChunk(const TaskRecord& task, const OutputList& list, size_t k,
                          std::vector<uint8_t>& chunk) {
    chunk.clear();
    // Asked of the whole list: one name given for any channel makes each output carry a chunk,
    // even without track data.
    const bool named = AnyNameGiven(list);
    if (k >= list.outputs.size() || (!task.trackDataValid && !named)) {
        return;
    }
    const std::vector<int32_t>& tracks = list.outputs[k];
    const size_t count = tracks.size();
    std::vector<int32_t> channelNumber(count);
    // Sized before the loop and never grown, because `name` keeps pointers into these strings
    // until the chunk is built.
    std::vector<std::string> escaped(count);
    std::vector<const char*> name(count, nullptr);
    std::vector<size_t> nameBytes(count, 0);
    size_t givenBytes = 0;
    for (size_t i = 0; i < count; ++i) {
        const int32_t channel = tracks[i];
        channelNumber[i] = task.trackDataValid ? task.channelIndex[channel] : channel + 1;
        if (const std::string* given = GivenName(list, channel)) {
            escaped[i] = XmlText(*given);
            name[i] = escaped[i].c_str();
            nameBytes[i] = escaped[i].size();
            givenBytes += escaped[i].size();
        } else if (task.trackNamesValid) {
            // The recording's name is XML text already, so escaping it here would double its
            // entities.
            name[i] = task.trackName[channel];
            nameBytes[i] = strnlen(task.trackName[channel], TRACK_NAME_CAPACITY - 2);
        }
    }
    // Given names have no length limit here, so their escaped bytes are added to the usual
    // maximum; the chunk is cut to its real length afterwards.
    chunk.resize(IXML_CHUNK_MAX_BYTES + givenBytes);
    const uint32_t length =
        BuildIxmlTracksChunk(task, chunk.data(), static_cast<int32_t>(count), channelNumber.data(),
                             name.data(), nameBytes.data());
    chunk.resize(8 + size_t{length});
}
