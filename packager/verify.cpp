// The full check of a setup program (see verify.h).
#include "verify.h"

#include <filesystem>
#include <map>
#include <optional>

#include "archive/archive_walk.h"
#include "archive/chunks.h"
#include "archive/decode.h"
#include "base/shared.h"
#include "installer_check.h"
#include "names.h"
#include "record_views.h"
#include "signing.h"
#include "text_encoding.h"

namespace pkg {
namespace {

std::string fileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// How a finding of the packager's own reading is marked: it does not make the archive fail.
const std::string kOwnCheck = "verify's own check (the installer accepts this): ";

// The decoder fills size and checksum through DecodeTarget pointers; when fault is not empty, the
// caller compares neither of them with the record.
struct StreamResult {
    std::string fault;
    std::uint32_t size = 0, checksum = 0;
    Bytes contents;  // kept for the uninstaller's stream only
};

// Decodes one stream and measures it; a fault says what went wrong and where.
StreamResult checkStream(const ArchiveView& view, const VolumeSet& volumes, const FileRecord& r,
                         bool keep)
{
    StreamResult s;
    std::string what = "stream of '" + fromCp1252(r.strings[StringName]) + "' at " +
                       dataPlace(view, volumes, r.streamOffset);
    try {
        // A zero-length stream is refused before the decoder runs, since not even its method byte
        // is there.
        if (r.streamLength == 0)
            throw Failure(what + ": empty stream (no method byte)");
        // Read in pieces as the decoder asks for them; a failure to read is kept to be told.
        struct Reading {
            FileDataReader data;
            std::string failure;
        } reading{FileDataReader(view, volumes, r.streamOffset, r.streamLength), {}};
        // The callback catches the reader's exception and keeps its words in reading.failure,
        // returning 1 instead; the failure then reaches the caller as the decoder's return code,
        // and the saved words explain it.
        auto read = [](void* context, void* buffer, std::uint32_t count) {
            auto* rd = static_cast<Reading*>(context);
            try {
                rd->data.read(buffer, count);
                return 0;
            } catch (const std::exception& e) {
                rd->failure = e.what();
                return 1;
            }
        };
        DecodeSource in{read, &reading, r.streamLength};
        // Decoded by the installer's own decoder, as it decodes into the target file.
        auto write = [](void* context, const void* data, std::uint32_t count) {
            auto* kept = static_cast<Bytes*>(context);
            if (kept)
                kept->insert(kept->end(), static_cast<const std::uint8_t*>(data),
                             static_cast<const std::uint8_t*>(data) + count);
            return 0;
        };
        // Decoded bytes are collected only when `keep` is set, which is the uninstaller's stream;
        // s.size and s.checksum are passed as the target's size and checksum outputs.
        DecodeTarget out{nullptr, 0, write, keep ? &s.contents : nullptr, &s.size, &s.checksum, 0};
        int code = DecodeUnit(&in, r.streamLength, &out);
        // A read failure with saved words is reported in the reader's words; any other code that
        // is not DecodeOk is reported with the decoder's code and status.
        if (code == DecodeReadFailed && !reading.failure.empty())
            throw Failure(what + ": " + reading.failure);
        if (code != DecodeOk)
            throw Failure(what + ": the installer cannot decode it (code " + std::to_string(code) +
                          ", status " + hex(out.status, 4) + ")");
    } catch (const Failure& e) {
        // A Failure from any step, the reader's construction included, becomes this stream's fault
        // instead of ending the whole check.
        s.fault = e.what();
    }
    return s;
}

// Decodes one solid chunk with the installer's chunk decoder, member by member, and
// measures each member (the records `first`.. of `list`); a fault stops the members after it.
std::vector<StreamResult> checkChunk(const ArchiveView& view, const VolumeSet& volumes,
                                     const ChunkView& chunk, const std::vector<FileRecord>& list)
{
    // There is one result per member, in record order; member k is the record at chunk.firstRecord
    // + k of `list`.
    std::vector<StreamResult> out(chunk.recordCount);
    std::string what = "solid chunk " + std::to_string(chunk.index) + " at " +
                       dataPlace(view, volumes, chunk.streamOffset);
    struct Reading {
        std::optional<FileDataReader> data;
        std::string failure;
    } reading;
    ChunkDecoder d{};
    std::string fault;
    try {
        reading.data.emplace(view, volumes, chunk.streamOffset, chunk.streamLength);
    } catch (const Failure& e) {
        // When the reader cannot be made, its fault is kept and the code starts as
        // DecodeReadFailed, so ChunkOpen and ChunkRead are never called.
        fault = e.what();
    }
    auto read = [](void* context, void* buffer, std::uint32_t count) {
        auto* rd = static_cast<Reading*>(context);
        try {
            rd->data->read(buffer, count);
            return 0;
        } catch (const std::exception& e) {
            rd->failure = e.what();
            return 1;
        }
    };
    DecodeSource in{read, &reading, 0};
    int code = fault.empty() ? ChunkOpen(&d, &in, chunk) : DecodeReadFailed;
    std::uint64_t members = 0;
    // Members are read in order from a single decoder, and after the first code that is not
    // DecodeOk no further ChunkRead is made: a failure at member 2 of 5 gives members 2, 3 and 4
    // the same first fault.
    for (std::uint32_t k = 0; k < chunk.recordCount; ++k) {
        StreamResult& s = out[k];
        const FileRecord& r = list.at(chunk.firstRecord + k);
        // The sizes the records claim are summed for every member, even after a fault, so they can
        // be compared with the chunk's decoded size.
        members += r.size;
        if (code == DecodeOk) {
            DecodeTarget t{nullptr, 0, nullptr, nullptr, &s.size, &s.checksum};
            code = ChunkRead(&d, r.size, &t);
        }
        if (code != DecodeOk) {
            if (fault.empty())
                fault = what + ": " +
                        (code == DecodeReadFailed && !reading.failure.empty()
                             ? reading.failure
                             : "the installer cannot decode it (code " + std::to_string(code) +
                                   ", status " + hex(d.status, 4) + ")");
            s.fault = fault;
        }
    }
    ChunkClose(&d);
    // This comparison runs only when no fault came first, and a mismatch marks every member:
    // records of 100 and 50 bytes in a chunk that says 160 give "150 bytes, the chunk says 160".
    if (fault.empty() && members != chunk.decodedSize)
        for (StreamResult& s : out)
            s.fault = what + ": its records hold " + std::to_string(members) +
                      " bytes, the chunk says " + std::to_string(chunk.decodedSize);
    return out;
}

}  // namespace

// The report is built in stages: the installer's verdict, this reader's blocks, a second reading
// of selected records, and the signature; volumes, streams and chunk members follow only when the
// installer accepted the archive and it has file data.
VerifyReport verifyArchive(const VolumeSet& volumes)
{
    VerifyReport rep;
    const std::string setupName = fileName(volumes.paths[0]);
    // The verdict on the archive is the installer's own: its block walk, run natively.
    InstallerVerdict installer = installerCheck(volumes.files.at(0), setupName);
    rep.faults = installer.faults;
    for (const std::string& n : installer.notes)
        rep.notes.push_back(n);
    rep.languages = installer.languages;

    ArchiveView view = readArchiveView(volumes);
    rep.blocks = view.blocks.size();
    // The framing faults of this reader say again what the installer refused; only the
    // volumes' own faults are new when the installer accepted the archive.
    if (installer.faults.empty())
        for (const std::string& f : view.faults)
            rep.faults.push_back(f);

    // The packager's own reading of each record, for what the installer does not look at.
    // It never refuses an archive that the installer accepts: what it finds is a note.
    for (const BlockView& b : view.blocks) {
        std::string what = setupName + " byte " + std::to_string(b.offset) + ": " +
                           std::string(nameOf(kBlockKindNames, b.kind));
        // A block this reader could not read gives only a note and is skipped; a block that has a
        // note but no fault still has its record read below.
        if (!b.fault.empty()) {
            rep.notes.push_back(kOwnCheck + b.fault);
            continue;
        }
        if (!b.note.empty())
            rep.notes.push_back(kOwnCheck + b.note);
        if (b.skipped)
            continue;
        try {
            // Only these kinds are read again and their results are discarded; a Failure from one
            // of them becomes a note that names the block's byte offset and kind.
            switch (b.kind) {
            case KindSettingsBlock: {
                Window w;
                Wizard z;
                readSettingsRecord(b.record, w, z);
                break;
            }
            case KindLanguageTextsBlock:
                readLanguageTextsRecord(b.record, what);
                break;
            case KindRegistryListBlock:
                describeUninstallData(b.record, what);
                break;
            case KindWizardPictureBlock:
                readWizardPictureRecord(b.record);
                break;
            case KindBackdropStyleBlock:
                readBackdropStyleRecord(b.record);
                break;
            case KindScreenSizesBlock:
                readScreenSizesRecord(b.record);
                break;
            default:
                break;
            }
        } catch (const Failure& e) {
            rep.notes.push_back(kOwnCheck + what + ": " + e.what());
        }
    }
    // A signature: its certificate table follows the data of the setup program (after up to
    // 7 bytes of padding); the signed digest must still be the file's.
    SignatureInfo signature = readSignature(volumes.files.at(0));
    // signedEnd stays 0 unless the signature reads and its digest matches; only then can trailing
    // bytes on the first volume be excused as the certificate table.
    std::uint64_t signedEnd = 0;
    if (signature.present) {
        // An unreadable table or a digest that no longer matches is a fault, not a note, so the
        // archive fails.
        if (!signature.problem.empty()) {
            rep.faults.push_back(setupName + ": " + signature.problem);
        } else if (!signature.digestMatches) {
            rep.faults.push_back(setupName + ": its signature (" + signature.digestName +
                                 ") does not match its bytes: the file changed after it was "
                                 "signed");
        } else {
            // rep.signature is filled only on this path; runSign treats an empty signature as a
            // failed read-back.
            rep.signature = "signed by " + signature.signer + " (" + signature.digestName +
                            ", certificate table of " + std::to_string(signature.size) +
                            " bytes at byte " + std::to_string(signature.offset) + ")";
            signedEnd = std::uint64_t(signature.offset) + signature.size;
        }
    }

    // Volumes and streams are checked only when the installer raised no fault and there is file
    // data; otherwise the faults and notes so far are returned.
    if (!installer.faults.empty() || !view.hasFileData)
        return rep;

    // The file lists as the installer holds them, one per language.
    std::vector<std::vector<FileRecord>> lists(installer.fileLists.size());
    for (std::size_t li = 0; li < installer.fileLists.size(); ++li) {
        if (installer.fileLists[li].empty())
            continue;
        std::string what = setupName + ": the FileListBlock of language " + std::to_string(li);
        // An unreadable list becomes a note and lists[li] stays empty, so none of that language's
        // files is checked.
        try {
            lists[li] = readFileListRecord(installer.fileLists[li], what);
        } catch (const Failure& e) {
            rep.notes.push_back(kOwnCheck + e.what() + " (its files are not checked)");
        }
    }

    // Volumes: each must hold the data it announces.
    for (std::size_t i = 0; i < view.volumeData.size(); ++i) {
        // The data of volume 0 starts at fileDataStart and that of later volumes after their size
        // field; with fileDataStart 5000 and 2000 data bytes, want is 7000.
        std::uint64_t start = i == 0 ? view.fileDataStart : VolumeSizeFieldSize;
        std::uint64_t want = start + view.volumeData[i];
        std::uint64_t have = volumes.files[i].size();
        rep.dataSize += view.volumeData[i];
        if (have < want)
            rep.faults.push_back(fileName(volumes.paths[i]) + ": announces " +
                                 std::to_string(view.volumeData[i]) + " data bytes but ends " +
                                 std::to_string(want - have) + " bytes short (at byte " +
                                 std::to_string(have) + ")");
        else if (have > want && !(i == 0 && signedEnd == have && signature.offset >= want &&
                                  signature.offset - want < 8))
            rep.notes.push_back(fileName(volumes.paths[i]) + ": " + std::to_string(have - want) +
                                " bytes after its data (not read by the installer)");
    }

    // Streams, each decoded once however many records share it.
    std::map<std::pair<std::uint32_t, std::uint32_t>, StreamResult> done;
    // streamEnd is the furthest end of any decoded stream or chunk and is compared with the total
    // data size at the end.
    std::uint64_t streamEnd = 0;
    for (std::size_t li = 0; li < lists.size(); ++li) {
        // The members of the solid chunks, each chunk decoded once for its language.
        const Bytes& chunkList =
            li < installer.chunkLists.size() ? installer.chunkLists[li] : Bytes();
        std::map<std::uint32_t, StreamResult> members;
        if (!chunkList.empty()) {
            std::uint32_t count = GetU32(chunkList.data() + ChunkListOffset::count);
            for (std::uint32_t c = 0; c < count; ++c) {
                ChunkView chunk;
                const unsigned char* e =
                    chunkList.data() + ChunkListOffset::entries + c * ChunkEntrySize;
                // An entry that FindChunk cannot resolve is skipped, so its members fall back to
                // being decoded as ordinary streams below.
                if (!FindChunk(chunkList.data(), GetU32(e), &chunk))
                    continue;
                std::vector<StreamResult> results = checkChunk(view, volumes, chunk, lists[li]);
                for (std::uint32_t k = 0; k < chunk.recordCount; ++k)
                    members[chunk.firstRecord + k] = std::move(results[k]);
                // Chunks add to rep.streams only for the first language.
                if (li == 0)
                    ++rep.streams;
                streamEnd = std::max<std::uint64_t>(streamEnd, std::uint64_t(chunk.streamOffset) +
                                                                   chunk.streamLength);
            }
        }
        for (std::size_t i = 0; i < lists[li].size(); ++i) {
            const FileRecord& r = lists[li][i];
            ++rep.records;
            // Records with FolderOnly or BesideInstaller count as records but have no stream
            // checked.
            if (r.flags & (FolderOnly | BesideInstaller))
                continue;
            const bool uninstaller = r.role & RoleUninstaller;
            auto key = std::make_pair(r.streamOffset, r.streamLength);
            auto it = done.find(key);
            auto member = members.find(static_cast<std::uint32_t>(i));
            if (member != members.end()) {
                // A chunk member's result is moved into `done` under a key of ~0u minus the record
                // and language numbers, one distinct key per member: record 3 of language 1 gives
                // (0xFFFFFFFC, 0xFFFFFFFE).
                it = done.emplace(std::make_pair(~0u - static_cast<std::uint32_t>(i),
                                                 ~0u - static_cast<std::uint32_t>(li)),
                                  std::move(member->second))
                         .first;
            } else if (it == done.end()) {
                // A stream not seen before is decoded once; a later record with the same offset
                // and length reuses the result, so a fault is reported for each such record.
                it = done.emplace(key, checkStream(view, volumes, r, uninstaller)).first;
                ++rep.streams;
                streamEnd = std::max<std::uint64_t>(streamEnd,
                                                    std::uint64_t(r.streamOffset) + r.streamLength);
            }
            const StreamResult& s = it->second;
            std::string who = "language " + std::to_string(li) + " record " + std::to_string(i) +
                              " '" + fromCp1252(r.strings[StringName]) + "'";
            // A fault ends the checks for this record, since its size and checksum mean nothing.
            if (!s.fault.empty()) {
                rep.faults.push_back(who + ": " + s.fault);
                continue;
            }
            if (s.size != r.size)
                rep.faults.push_back(who + ": the stream at " +
                                     dataPlace(view, volumes, r.streamOffset) + " decodes to " +
                                     std::to_string(s.size) + " bytes, the record says " +
                                     std::to_string(r.size));
            // The uninstaller's stream is not compared by checksum; instead its kept contents must
            // parse as uninstall data, and the last described line must start with "end block".
            if (uninstaller) {
                try {
                    auto lines = describeUninstallData(s.contents, who + " (uninstall data)");
                    if (lines.empty() || lines.back().rfind("end block", 0) != 0)
                        rep.faults.push_back(
                            who + ": the uninstaller's data does not end with an end block");
                } catch (const Failure& e) {
                    rep.faults.push_back(e.what());
                }
            } else if (s.checksum != r.checksum) {
                rep.faults.push_back(who + ": the stream at " +
                                     dataPlace(view, volumes, r.streamOffset) + " has checksum " +
                                     hex(s.checksum, 8) + ", the record says " +
                                     hex(r.checksum, 8));
            }
        }
    }
    // Only bytes beyond the furthest stream end are counted: streams ending at 9000 in 10000 data
    // bytes give a note of 1000 bytes.
    if (streamEnd < rep.dataSize)
        rep.notes.push_back(std::to_string(rep.dataSize - streamEnd) +
                            " bytes of file data are used by no record");
    return rep;
}

}  // namespace pkg
