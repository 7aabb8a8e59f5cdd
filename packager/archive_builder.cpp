// Assembling the setup program (see archive_builder.h).
//
// Order of the blocks: settings, wizard pictures, screen sizes and their backdrop pictures,
// title, backdrop style, uninstaller, preview, then per language its texts, file list and
// registry list, and the file data last. The file data holds each distinct stream once,
// in the order in which the file lists first use it.
#include "archive_builder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "core/shared.h"
#include "records.h"
#include "volumes.h"

namespace pkg {
namespace {

Bytes readWholeFile(const std::string& path, const SourcePos& where) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure(where, "cannot read the file '" + path + "'");
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Failure(where, "reading '" + path + "' failed");
    return b;
}

struct Stream {
    Bytes coded;  // method byte + coded bytes
    std::uint32_t offset = 0;
    bool placed = false;
};

// The streams of the product, each distinct (contents, coding) pair coded once.
class StreamTable {
public:
    explicit StreamTable(const CodecOptions& options) : options_(options) {}

    // The index of the stream of `contents` coded with `coding`.
    std::size_t add(const Bytes& contents, Coding coding) {
        std::uint32_t sum = RollingSum(0, contents.data(), static_cast<std::uint32_t>(contents.size()));
        auto key = std::make_tuple(contents.size(), sum, static_cast<int>(coding));
        auto range = index_.equal_range(key);
        for (auto it = range.first; it != range.second; ++it)
            if (contents_[it->second] == contents) return it->second;
        streams_.push_back({encodeStream(contents, coding, options_), 0, false});
        contents_.push_back(contents);
        index_.emplace(key, streams_.size() - 1);
        return streams_.size() - 1;
    }
    Stream& operator[](std::size_t i) { return streams_[i]; }
    std::size_t size() const { return streams_.size(); }

private:
    const CodecOptions& options_;
    std::vector<Stream> streams_;
    std::vector<Bytes> contents_;
    std::multimap<std::tuple<std::size_t, std::uint32_t, int>, std::size_t> index_;
};

void addBlock(BuiltArchive& out, ByteWriter& w, std::uint16_t kind, const Bytes& record, Coding coding,
              const CodecOptions& options, int language = -1) {
    BlockPayload p = encodeBlock(record, coding, options);
    if (p.payload.size() > 0xFFFFFFFFu) throw Failure("a block is larger than 4 GiB");
    blockHeader(w, kind, p.flags, static_cast<std::uint32_t>(p.payload.size()));
    w.raw(p.payload);
    out.blocks.push_back({kind, p.flags, static_cast<std::uint32_t>(record.size()),
                          static_cast<std::uint32_t>(p.payload.size()), language});
}

std::size_t findMagic(const Bytes& b, std::size_t from) {
    unsigned char magic[MagicSize];
    ComposeArchiveMagic(magic);
    auto it = std::search(b.begin() + std::min(from, b.size()), b.end(), magic, magic + MagicSize);
    return it == b.end() ? std::string::npos : static_cast<std::size_t>(it - b.begin());
}

}  // namespace

void checkStub(const Bytes& stub, const std::string& path) {
    if (stub.size() < MagicEarliestOffset)
        throw Failure("the stub '" + path + "' has " + std::to_string(stub.size()) + " bytes; the archive must start at offset " +
                      std::to_string(MagicEarliestOffset) + " or later, so a stub has at least that many");
    if (stub.size() > StubSizeLimit)
        throw Failure("the stub '" + path + "' has " + std::to_string(stub.size()) + " bytes; the installer finds its archive only when the stub stays within " +
                      std::to_string(StubSizeLimit) + " bytes");
    std::size_t at = findMagic(stub, MagicEarliestOffset);
    if (at != std::string::npos)
        throw Failure("the stub '" + path + "' holds the archive magic at offset " + std::to_string(at) +
                      "; the installer would take it for the archive");
}

BuiltArchive buildArchive(const Product& product, const Bytes& stub, const CodecOptions& options) {
    BuiltArchive out;
    StreamTable streams(options);

    // Contents of every record that carries a stream.
    std::vector<std::optional<std::size_t>> fileStream(product.files.size());
    std::vector<std::uint32_t> fileSize(product.files.size()), fileSum(product.files.size());
    for (std::size_t i = 0; i < product.files.size(); ++i) {
        const FileEntry& f = product.files[i];
        if (f.source.empty()) continue;
        Bytes contents = readWholeFile(f.source, f.where);
        if (contents.size() > 0xFFFFFFFEu) throw Failure(f.where, "'" + f.sourceLabel + "' is larger than 4 GiB");
        fileSize[i] = static_cast<std::uint32_t>(contents.size());
        fileSum[i] = RollingSum(0, contents.data(), fileSize[i]);
        out.contentSize += contents.size();
        fileStream[i] = streams.add(contents, f.coding);
    }
    Bytes uninstallerImage;
    std::vector<std::size_t> uninstallerStream;
    std::vector<std::uint32_t> uninstallerSize;
    if (product.uninstaller) {
        uninstallerImage = readWholeFile(product.uninstaller->program, product.uninstaller->where);
        for (const Language& l : product.languages) {
            Bytes texts = uninstallTextsStream(l.uninstallerTexts);
            uninstallerSize.push_back(static_cast<std::uint32_t>(texts.size()));
            uninstallerStream.push_back(streams.add(texts, product.fileCoding));
        }
    }

    // File lists, placing each stream when a list first uses it.
    std::uint64_t dataSize = 0;
    auto place = [&](std::size_t s) -> Stream& {
        Stream& st = streams[s];
        if (!st.placed) {
            st.offset = static_cast<std::uint32_t>(dataSize);
            st.placed = true;
            dataSize += st.coded.size();
            if (dataSize > 0xFFFFFFFFull) throw Failure("the file data exceeds 4 GiB, more than a setup archive can address");
        }
        return st;
    };
    std::vector<Bytes> fileLists;
    for (std::size_t li = 0; li < product.languages.size(); ++li) {
        std::vector<FileRecord> records;
        for (std::size_t i = 0; i < product.files.size(); ++i) {
            const FileEntry& f = product.files[i];
            if (!f.languages[li]) continue;
            FileRecord r = f.record;
            r.strings = *f.languages[li];
            if (fileStream[i]) {
                Stream& st = place(*fileStream[i]);
                r.size = fileSize[i];
                r.checksum = fileSum[i];
                r.streamOffset = st.offset;
                r.streamLength = static_cast<std::uint32_t>(st.coded.size());
            }
            records.push_back(std::move(r));
        }
        if (product.uninstaller) {
            FileRecord r;
            r.role = RoleUninstaller;
            r.flags = product.uninstaller->flags;
            r.destination = DestInstallDir;
            r.strings[StringName] = product.uninstaller->name;
            Stream& st = place(uninstallerStream[li]);
            r.size = uninstallerSize[li];
            r.checksum = 0;
            r.streamOffset = st.offset;
            r.streamLength = static_cast<std::uint32_t>(st.coded.size());
            records.push_back(std::move(r));
        }
        fileLists.push_back(fileListRecord(records));
    }

    // The archive part of the setup program.
    ByteWriter w;
    w.raw(stub);
    unsigned char magic[MagicSize];
    ComposeArchiveMagic(magic);
    w.raw(magic, MagicSize);
    const Coding bc = product.blockCoding;
    addBlock(out, w, KindSettingsBlock, settingsRecord(product.window, product.wizard), bc, options);
    if (!product.wizardPictures.empty())
        addBlock(out, w, KindWizardPictureBlock, wizardPictureRecord(product.wizardPictures), bc, options);
    if (!product.window.pictures.empty()) {
        addBlock(out, w, KindScreenSizesBlock, screenSizesRecord(product.window.pictures), bc, options);
        for (const ScreenPicture& p : product.window.pictures)
            addBlock(out, w, KindBackdropPictureBlock, backdropPictureRecord(p.picture), bc, options);
    }
    if (product.window.title) addBlock(out, w, KindTitleBlock, titleRecord(*product.window.title), bc, options);
    if (product.window.style) addBlock(out, w, KindBackdropStyleBlock, backdropStyleRecord(*product.window.style), bc, options);
    if (product.uninstaller) addBlock(out, w, KindUninstallerBlock, uninstallerImage, bc, options);
    if (product.preview)  // read raw by the installer: never coded
        addBlock(out, w, KindPreviewBlock, previewRecord(*product.preview), Coding::Stored, options);
    for (std::size_t li = 0; li < product.languages.size(); ++li) {
        const Language& l = product.languages[li];
        int lang = static_cast<int>(li);
        addBlock(out, w, KindLanguageTextsBlock, languageTextsRecord(l), bc, options, lang);
        addBlock(out, w, KindFileListBlock, fileLists[li], bc, options, lang);
        if (!l.registryList.empty()) addBlock(out, w, KindRegistryListBlock, l.registryList, bc, options, lang);
    }

    // The file data, in offset order.
    Bytes data;
    data.reserve(dataSize);
    std::vector<std::size_t> order;
    for (std::size_t s = 0; s < streams.size(); ++s)
        if (streams[s].placed) order.push_back(s);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return streams[a].offset < streams[b].offset; });
    for (std::size_t s : order) data.insert(data.end(), streams[s].coded.begin(), streams[s].coded.end());
    out.dataSize = data.size();
    out.streams = order.size();

    std::uint64_t headerSize = w.size() + BlockHeaderSize + FileDataSizeFieldSize;
    std::vector<std::uint32_t> split = splitData(headerSize, data.size(), product.volumeSize);
    blockHeader(w, KindFileDataBlock, 0, FileDataSizeFieldSize + split[0]);
    w.u32(split[0]);
    w.raw(data.data(), split[0]);
    out.files.push_back(std::move(w.bytes()));
    std::size_t at = split[0];
    for (std::size_t v = 1; v < split.size(); ++v) {
        ByteWriter vol;
        vol.u32(split[v]);
        vol.raw(data.data() + at, split[v]);
        at += split[v];
        out.files.push_back(std::move(vol.bytes()));
    }

    // The installer takes the first magic it meets for the archive.
    if (findMagic(out.files[0], MagicEarliestOffset) != stub.size())
        throw Failure("the stub holds the archive magic; the installer would not find the archive");
    return out;
}

}  // namespace pkg
