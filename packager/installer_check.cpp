// Running the installer's reading rules natively (see installer_check.h). The rules keep
// their records in the installer's program-wide state; every walk starts and ends with
// that state freed.
#include "installer_check.h"

#include <cstring>
#include <filesystem>

#include "core/archive.h"
#include "core/decode.h"
#include "core/globals.h"
#include "core/shared.h"
#include "engine/filelist.h"
#include "names.h"

namespace pkg {
namespace {

struct MemorySource {
    const std::uint8_t* p;
    std::size_t left;
};

int readMemory(void* context, void* buffer, std::uint32_t count) {
    auto* s = static_cast<MemorySource*>(context);
    if (count > s->left) return 1;
    std::memcpy(buffer, s->p, count);
    s->p += count;
    s->left -= count;
    return 0;
}

std::string blockName(std::uint16_t kind) {
    std::string_view n = nameOf(kBlockKindNames, kind);
    return n.empty() ? "block " + hex(kind, 4) : std::string(n);
}

// Reads a block's payload as ReadBlock does: a new allocation holding the record.
int readRecord(const std::uint8_t* payload, const BlockView& b, unsigned char** record, std::uint32_t* size) {
    *size = b.length;
    const bool coded = b.flags & BlockCoded;
    if (coded) {
        if (b.length < 4) return 1;
        *size = GetU32(payload);
    }
    if (!AllocateRetry(*size, record)) return 5;
    if (!coded) {
        std::memcpy(*record, payload, b.length);
        return 0;
    }
    MemorySource src{payload + 4, b.length - 4u};
    DecodeSource source{readMemory, &src, 0};
    DecodeTarget target{*record, *size, nullptr, nullptr, nullptr, nullptr};
    if (DecodeUnit(&source, b.length - 4u, &target) != DecodeOk) {
        FreeAndClear(record);
        return 31;
    }
    return 0;
}

}  // namespace

std::vector<std::string> installerCheck(const ArchiveView& view, const VolumeSet& volumes) {
    std::vector<std::string> faults;
    const std::string name = std::filesystem::path(volumes.paths[0]).filename().string();
    const Bytes& file = volumes.files[0];
    auto where = [&](const BlockView& b) { return name + " byte " + std::to_string(b.offset) + ": "; };

    FreeArchive();
    ReaderState state;
    StartReading(&state, false, 1024, 768);
    state.initialDestination = nullptr;
    for (const BlockView& b : view.blocks) {
        if (b.length == 0) continue;
        const std::uint8_t* payload = file.data() + b.offset + BlockHeaderSize;
        switch (ActionForBlock(&state, b.kind, b.length)) {
        case SkipBlock:
            break;
        case RefuseBlock:
            faults.push_back(where(b) + "the installer refuses the " + blockName(b.kind) + " (too short for its record)");
            break;
        case ReadPreview:
            AcceptPreview(&state, payload);
            break;
        case ReadRecord: {
            unsigned char* record = nullptr;
            std::uint32_t size = 0;
            int rc = readRecord(payload, b, &record, &size);
            if (rc == 0) rc = AcceptRecord(&state, b.kind, record, size);
            if (rc != 0)
                faults.push_back(where(b) + "the installer refuses the " + blockName(b.kind) + " (code " +
                                 std::to_string(rc) + ")");
            break;
        }
        case ReadFileData:
            break;
        }
    }
    if (view.hasFileData) {
        AcceptFileData(&state, static_cast<std::uint32_t>(view.fileDataSizePos), view.volumeData.at(0), file.size());
        int rc = FinishReading(&state);
        if (rc == ArchiveIncomplete)
            faults.push_back(name + ": the installer finds its file data incomplete (the file ends before the " +
                             std::to_string(view.volumeData[0]) + " data bytes it announces)");
        else if (rc != 0)
            faults.push_back(name + ": the installer refuses the archive (code " + std::to_string(rc) + ")");
    }
    FreeArchive();

    // Records that a normal run does not look at: every backdrop picture, and (should the
    // reader skip any) every file list.
    for (const BlockView& b : view.blocks) {
        if (!b.fault.empty()) continue;
        const auto* r = b.record.data();
        auto size = static_cast<std::uint32_t>(b.record.size());
        int rc = 0;
        if (b.kind == KindBackdropPictureBlock) rc = CheckBackdropPicture(r, size);
        if (b.kind == KindFileListBlock) rc = CheckFileList(r, size);
        if (rc != 0) faults.push_back(where(b) + "the installer refuses the " + blockName(b.kind) + " (code " + std::to_string(rc) + ")");
    }
    return faults;
}

}  // namespace pkg
