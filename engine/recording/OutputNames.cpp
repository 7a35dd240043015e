#include "OutputNames.h"

#include <cstdio>
#include <cstring>

#include "OutputContainer.h"
#include "OutputSamples.h"
#include "TaskTable.h"
#include "TrackNameText.h"

void MakeFileNameSafe(char* text) {
    MakeFileNameSafeText(text, FileNamesTakeUtf8());
}

// Suffix: "_nn" with the 1-based first channel without track data; with it "_I_nn" or, for
// recorder channel numbers above 200 (outputs), "_O_nn", then "_" and the track name.
bool BuildOutputPath(const TaskTable& table, int index, int firstChannel, char* path) {
    path[0] = '\0';
    if (!IsTaskIndex(index) || firstChannel < 0 || firstChannel >= MAX_CHANNELS) {
        return false;
    }
    const TaskRecord& task = table.tasks[index];
    char suffix[64];
    if (!task.trackDataValid) {
        snprintf(suffix, sizeof suffix, "_%02i", firstChannel + 1);
    } else {
        int channel = task.channelIndex[firstChannel];
        if (channel > 200) {
            snprintf(suffix, sizeof suffix, "_O_%02i", channel - 200);
        } else {
            snprintf(suffix, sizeof suffix, "_I_%02i", channel);
        }
        if (task.trackNamesValid) {
            // The name as the iXML text means it ("R&amp;B" is "R&B"); the chunk keeps it as read.
            char name[TRACK_NAME_CAPACITY];
            snprintf(name, sizeof name, "%s", task.trackName[firstChannel]);
            DecodeXmlText(name);
            size_t used = strlen(suffix);
            snprintf(suffix + used, sizeof suffix - used, "_%s", name);
            MakeFileNameSafe(suffix);
        }
    }
    int written = snprintf(path, PATH_CAPACITY, "%s%s%s", task.outputBase, suffix,
                           OutputContainerOf(task, table.options).extension);
    if (written < 0 || written >= PATH_CAPACITY) {
        path[0] = '\0';
        return false;
    }
    return true;
}

int32_t GroupWidthFor(int32_t layout, int32_t channels) {
    switch (layout) {
    case LAYOUT_STEREO:
        return 2;
    case LAYOUT_MULTI:
        return channels;
    default:
        return 1;
    }
}
