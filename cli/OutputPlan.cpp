/*
 * Decides which channels go into which output file and which outputs count as silent. The choice
 * is checked against each task first, because PlanTaskOutputs uses the channel positions without
 * testing them again. The lists it builds then serve the FLAC check, and their peakEnough is the
 * threshold both silence tests compare with. Channel positions count from 0 in the code and from 1
 * in the messages.
 */
#include "OutputPlan.h"

#include <algorithm>

#include "CliOutput.h"
#include "EngineFormat.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "PathQueries.h"

bool ChoosesOutputs(const CliOptions& options) {
    // --names alone counts as a choice too, although it changes no channel grouping: the names
    // travel in the output list.
    return options.channelsGiven || !options.pairs.empty() || !options.namesFile.empty() ||
           options.skipSilent;
}

bool CheckOutputChoice(const TaskTable& table, int count, const CliOptions& options,
                       const std::vector<std::string>& names, std::FILE* err) {
    // A failed check does not end the loop, so one call reports the problems of all tasks. Within
    // a task, only the first bad channel and the first bad pair are named.
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        const TaskRecord& task = table.tasks[i];
        const int32_t channels = task.channels;
        const std::string head = std::string(task.inputPath) + ": ";
        const std::string has = " (it has " + std::to_string(channels) + " channels)";
        for (int32_t channel : options.channels) {
            // With 32 channels the last position is 31, so position 32 is refused and reported as
            // channel 33.
            if (channel >= channels) {
                PrintError(err, head + "--channels: there is no channel " +
                                    std::to_string(channel + 1) + has);
                ok = false;
                break;
            }
        }
        for (int32_t first : options.pairs) {
            // A pair is held as its first position. With 32 channels, 30 passes as the pair 31-32,
            // while 31 would need position 32 and is reported as 32-33.
            if (first + 1 >= channels) {
                PrintError(err, head + "--pair " + std::to_string(first + 1) + "-" +
                                    std::to_string(first + 2) + " lies outside the recording" +
                                    has);
                ok = false;
                break;
            }
        }
        // Fewer names than channels are accepted here; only a surplus is refused.
        if (names.size() > static_cast<size_t>(channels)) {
            PrintError(err, head + "--names: " + options.namesFile + " has " +
                                std::to_string(names.size()) + " lines, more than the " +
                                std::to_string(channels) + " channels");
            ok = false;
        }
    }
    return ok;
}

bool CheckFlacOutputs(const TaskTable& table, int count, const std::vector<OutputList>& lists,
                      std::FILE* err) {
    constexpr size_t FLAC_MAX_CHANNELS = 8;
    bool ok = true;
    // A negative flacLevel means no FLAC outputs: the loop does not run and the check passes.
    for (int i = 0; table.options.flacLevel >= 0 && i < count; ++i) {
        const TaskRecord& task = table.tasks[i];
        const std::string head = std::string(task.inputPath) + ": ";
        // The format tested is that of the output, after the run's options are applied, so a float
        // recording passes when its outputs are integers.
        const SampleFormat format = OutputSamplesOf(task, table.options).output;
        if (format == SAMPLE_FLOAT32 || format == SAMPLE_FLOAT64) {
            PrintError(err, head + "FLAC holds no float samples: add --bits 24");
            ok = false;
            continue;
        }
        if (format == SAMPLE_UINT8) {
            PrintError(err, head + "FLAC outputs are 16-, 24- or 32-bit here: add --bits 16");
            ok = false;
            continue;
        }
        size_t widest = 0;
        // A task with a list is judged by its widest output, one without by the layout's group
        // width. An empty list leaves the width at 0 and passes, so the layout mismatch is left
        // for the run to report.
        if (static_cast<size_t>(i) < lists.size()) {
            for (const std::vector<int32_t>& output : lists[static_cast<size_t>(i)].outputs) {
                widest = output.size() > widest ? output.size() : widest;
            }
        } else {
            widest = static_cast<size_t>(GroupWidthFor(TaskLayout(table, i), task.channels));
        }
        if (widest > FLAC_MAX_CHANNELS) {
            PrintError(err, head +
                                "a FLAC file holds at most 8 channels, and this multi file "
                                "would hold " +
                                std::to_string(widest) +
                                ": split to mono files or pairs (--format mono or stereo), or "
                                "take at most 8 with --channels");
            ok = false;
        }
    }
    return ok;
}

OutputList PlanTaskOutputs(const TaskTable& table, int index, const CliOptions& options,
                           const std::vector<std::string>& names) {
    const TaskRecord& task = table.tasks[index];
    const int32_t channels = task.channels;
    OutputList list;
    // With --channels the given order is kept, and it decides both the order of the outputs and
    // the order of channels within them. Without it, every channel is taken in ascending order.
    std::vector<int32_t> taken = options.channels;
    if (!options.channelsGiven) {
        for (int32_t c = 0; c < channels; ++c) {
            taken.push_back(c);
        }
    }
    if (options.layout == LAYOUT_MULTI) {
        list.outputs.push_back(taken);
    } else if (options.layout == LAYOUT_STEREO) {
        if (taken.size() % 2 != 0) {
            return OutputList();  // the layout's mismatch, reported by the run as it is today
        }
        // Channels are paired by their place in the selection, not by their number: positions 0,
        // 3, 4, 7 give the files {0, 3} and {4, 7}.
        for (size_t i = 0; i + 1 < taken.size(); i += 2) {
            list.outputs.push_back({taken[i], taken[i + 1]});
        }
    } else {
        for (int32_t channel : taken) {
            // A channel is the second of a pair when the position before it starts one. With five
            // channels and a pair starting at 2, the outputs are {0}, {1}, {2, 3} and {4}:
            // position 3 gets no file of its own.
            const bool second = std::find(options.pairs.begin(), options.pairs.end(),
                                          channel - 1) != options.pairs.end();
            const bool first = std::find(options.pairs.begin(), options.pairs.end(), channel) !=
                               options.pairs.end();
            if (first) {
                list.outputs.push_back({channel, channel + 1});
            } else if (!second) {
                list.outputs.push_back({channel});
            }
        }
    }
    list.names = names;
    if (options.skipSilent) {
        // Rounds up to whole bytes: 20 bits give 27 / 8 = 3 bytes, and 24 bits give 31 / 8 = 3 as
        // well.
        const int32_t bytesPerSample = (task.bitsPerSample + 7) / 8;
        // Silence is a peak strictly below peakEnough, so 1 accepts only a peak of 0. Without
        // --skip-silent the field is not set here, and 0 turns both silence tests off.
        if (!options.silenceLevelGiven) {
            list.peakEnough = 1;  // float: +0.0 and -0.0 are the silence
        } else if (task.floatSamples) {
            // Float levels are compared as integer keys, so the threshold must be such a key too
            // and not a magnitude.
            list.peakEnough = FloatKeyAtDbfs(options.silenceLevel, bytesPerSample);
        } else {
            list.peakEnough = MagnitudeAtDbfs(options.silenceLevel, bytesPerSample);
        }
    }
    return list;
}

bool IsSilentOutput(const OutputList& list, const std::vector<uint32_t>& peaks, size_t k) {
    // An output without a measured peak is not silent, so missing data never causes one to be left
    // out.
    return list.peakEnough > 0 && k < peaks.size() && peaks[k] < list.peakEnough;
}

bool IsSilentByLevels(const OutputList& list, size_t k, const std::vector<ChannelLevel>& levels) {
    if (list.peakEnough == 0 || k >= list.outputs.size()) {
        return false;
    }
    // Every channel of the output must be silent: one channel at or above the threshold, or one
    // without a level, keeps the whole file.
    for (int32_t channel : list.outputs[k]) {
        const size_t c = static_cast<size_t>(channel);
        // A NaN or infinite float sample is no silence.
        if (c >= levels.size() || levels[c].peak >= list.peakEnough || levels[c].nan != 0 ||
            levels[c].infinite != 0) {
            return false;
        }
    }
    return true;
}

std::string LeftOutText(const std::vector<std::string>& paths) {
    std::string text =
        std::to_string(paths.size()) +
        (paths.size() == 1 ? " silent output left out: " : " silent outputs left out: ");
    for (size_t i = 0; i < paths.size(); ++i) {
        // Cutting off the folder's length leaves the file name, which relies on FolderOf returning
        // the leading part of the path with its separator.
        text += (i > 0 ? ", " : "") + paths[i].substr(FolderOf(paths[i]).size());
    }
    return text;
}
