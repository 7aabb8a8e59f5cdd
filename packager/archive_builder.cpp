// Assembling the setup program (see archive_builder.h).
//
// Order of the blocks: settings, wizard pictures, screen sizes and their backdrop pictures,
// title, backdrop style, uninstaller, preview, then per language its texts, file list and
// registry list, and the file data last. The file data holds each distinct stream once,
// in the order in which the file lists first use it.
#include "archive_builder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "base/shared.h"
#include "file_io.h"
#include "program_resources.h"
#include "records.h"
#include "volumes.h"

namespace pkg {
namespace {

namespace fs = std::filesystem;

Bytes readWholeFile(const std::string& path, const SourcePos& where)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure(where, "cannot read the file '" + path + "': " + std::strerror(errno));
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw Failure(where, "reading '" + path + "' failed: " + std::strerror(errno));
    return b;
}

// One stream to code: a source file (read by the worker, so that only the files being coded
// are in memory) or bytes made here.
struct Job {
    const FileEntry* file = nullptr;
    Bytes bytes;
    Coding coding = Coding::Best;
};

// A coded stream (method byte + coded bytes) waiting in the scratch file.
struct Coded {
    std::uint64_t at = 0, length = 0;  // in the scratch file
    std::uint32_t size = 0, sum = 0;
    CodecStats stats;
    std::string failure;
};

Coded codeJob(const Job& job, const CodecOptions& options, ScratchFile& scratch)
{
    Coded c;
    Bytes local;
    const Bytes* contents = &job.bytes;
    if (job.file) {
        local = readWholeFile(job.file->source, job.file->where);
        if (local.size() > 0xFFFFFFFEu)
            throw Failure(job.file->where, "'" + job.file->sourceLabel + "' is larger than 4 GiB");
        contents = &local;
    }
    c.size = static_cast<std::uint32_t>(contents->size());
    c.sum = RollingSum(0, contents->data(), c.size);
    Bytes coded = encodeStream(*contents, job.coding, options, &c.stats);
    Bytes().swap(local);
    c.length = coded.size();
    c.at = scratch.append(coded.data(), coded.size());
    return c;
}

// Codes every job on `threads` threads, each result spilled to `scratch` as soon as it is
// made: no more files are in memory than there are threads. Each result depends on its job
// alone (where it lies in the scratch file does not show in the output), so the output is
// the same whatever the number of threads; the first failure in job order is thrown.
std::vector<Coded> codeAll(const std::vector<Job>& jobs, const CodecOptions& options,
                           unsigned threads, BuildProgress* progress, ScratchFile& scratch)
{
    std::vector<Coded> results(jobs.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (;;) {
            std::size_t i = next.fetch_add(1);
            if (i >= jobs.size() || failed)
                return;
            try {
                results[i] = codeJob(jobs[i], options, scratch);
            } catch (const std::exception& e) {
                results[i].failure = e.what();
                failed = true;
            }
            if (progress && jobs[i].file) {
                progress->bytesDone += results[i].size;
                ++progress->filesDone;
            }
        }
    };
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(jobs.size())));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    for (const Coded& c : results)
        if (!c.failure.empty())
            throw Failure(c.failure);
    return results;
}

constexpr std::size_t kCopyPiece = 1 << 20;

// True when the two spilled streams of `length` bytes hold the same bytes.
bool sameSpilled(const ScratchFile& scratch, std::uint64_t a, std::uint64_t b, std::uint64_t length)
{
    Bytes x(std::min<std::uint64_t>(length, kCopyPiece)), y(x.size());
    for (std::uint64_t done = 0; done < length;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(x.size(), length - done));
        scratch.readAt(a + done, x.data(), n);
        scratch.readAt(b + done, y.data(), n);
        if (std::memcmp(x.data(), y.data(), n) != 0)
            return false;
        done += n;
    }
    return true;
}

struct Stream {
    std::size_t result = 0;  // in the coded results
    std::uint32_t offset = 0;
    bool placed = false;
};

// A solid chunk: consecutive files of Coding::Best, coded as one LZMA stream.
struct ChunkMember {
    std::uint32_t size = 0, sum = 0;
};
struct ChunkPlan {
    std::vector<std::size_t> files;  // indexes into product.files, in order
    std::vector<ChunkMember> members;
    Coded coded;  // .size: the decoded size
    std::uint32_t offset = 0, firstRecord = 0;
    bool placed = false;
};

// The chunks of a product: runs of consecutive files that every language installs (so that
// a chunk covers the same records in every file list), each of Coding::Best with a source,
// cut where a run would pass options.chunkLimit bytes (several chunks are coded at once). No chunks without
// options.solid.
std::vector<ChunkPlan> planChunks(const Product& product, const CodecOptions& options)
{
    std::vector<ChunkPlan> plans;
    if (!options.solid)
        return plans;
    auto everyLanguage = [&](const FileEntry& f) {
        for (const auto& l : f.languages)
            if (!l)
                return false;
        return true;
    };
    for (const FileEntry& f : product.files)
        if (!everyLanguage(f))
            return plans;  // the lists differ: their records cannot share chunks
    // Cut by the sizes alone, never by the machine: the same input gives the same bytes.
    std::vector<std::uint64_t> sizes(product.files.size());
    for (std::size_t i = 0; i < product.files.size(); ++i) {
        const FileEntry& f = product.files[i];
        if (f.source.empty())
            continue;
        std::error_code ec;
        std::uintmax_t size = fs::file_size(f.source, ec);
        sizes[i] = ec ? 0 : size;
    }
    const std::uint64_t limit = options.chunkLimit;
    // Runs first; then each run is cut into as few chunks as the limit allows, of even
    // sizes (a 56 MB run gives two chunks of 28 MB, coded at once, rather than 32 and 24).
    // Records without contents (a folder, a file beside the setup) inside a run join it
    // with no bytes of their own; they never start or end a run.
    std::vector<std::vector<std::size_t>> runs(1);
    std::vector<std::size_t> empty;
    for (std::size_t i = 0; i < product.files.size(); ++i) {
        const FileEntry& f = product.files[i];
        if (f.source.empty() && f.record.size == 0) {
            if (!runs.back().empty())
                empty.push_back(i);
            continue;
        }
        if (f.source.empty() || f.coding != Coding::Best) {
            empty.clear();
            if (!runs.back().empty())
                runs.emplace_back();  // a record of its own between the runs
            continue;
        }
        runs.back().insert(runs.back().end(), empty.begin(), empty.end());
        empty.clear();
        runs.back().push_back(i);
    }
    for (const std::vector<std::size_t>& run : runs) {
        std::uint64_t total = 0;
        for (std::size_t i : run)
            total += sizes[i];
        std::uint64_t count = std::max<std::uint64_t>(1, (total + limit - 1) / limit);
        std::uint64_t target = (total + count - 1) / count;
        ChunkPlan current;
        std::uint64_t bytes = 0;
        for (std::size_t i : run) {
            if (bytes && (bytes >= target || bytes + sizes[i] > limit) && sizes[i]) {
                plans.push_back(std::move(current));
                current = ChunkPlan();
                bytes = 0;
            }
            current.files.push_back(i);
            bytes += sizes[i];
        }
        if (!current.files.empty())
            plans.push_back(std::move(current));
    }
    return plans;
}

void codeChunk(const Product& product, ChunkPlan& plan, const CodecOptions& options,
               BuildProgress* progress, ScratchFile& scratch)
{
    Bytes data;
    for (std::size_t i : plan.files) {
        const FileEntry& f = product.files[i];
        if (f.source.empty()) {
            plan.members.push_back({});
            continue;
        }
        Bytes contents = readWholeFile(f.source, f.where);
        if (contents.size() > 0xFFFFFFFEu || data.size() + contents.size() > 0xFFFFFFFEu)
            throw Failure(f.where, "'" + f.sourceLabel + "' makes a solid chunk larger than 4 GiB");
        ChunkMember m;
        m.size = static_cast<std::uint32_t>(contents.size());
        m.sum = RollingSum(0, contents.data(), m.size);
        plan.members.push_back(m);
        data.insert(data.end(), contents.begin(), contents.end());
    }
    auto start = std::clock();
    Bytes coded = encodeLzmaChunk(data, options.dictionaryLimit);
    plan.coded.stats.seconds[ClockLzma] = double(std::clock() - start) / CLOCKS_PER_SEC;
    plan.coded.size = static_cast<std::uint32_t>(data.size());
    plan.coded.length = coded.size();
    plan.coded.at = scratch.append(coded.data(), coded.size());
    if (progress) {
        progress->bytesDone += data.size();
        progress->filesDone += plan.files.size();  // (a few may have no contents)
    }
}

// Codes the chunks on `threads` threads (each holds its chunk's data and coded bytes).
void codeChunks(const Product& product, std::vector<ChunkPlan>& plans, const CodecOptions& options,
                unsigned threads, BuildProgress* progress, ScratchFile& scratch)
{
    std::atomic<std::size_t> next{0};
    std::vector<std::string> failures(plans.size());
    auto work = [&] {
        for (;;) {
            std::size_t i = next.fetch_add(1);
            if (i >= plans.size())
                return;
            try {
                codeChunk(product, plans[i], options, progress, scratch);
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        }
    };
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(plans.size())));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    for (const std::string& f : failures)
        if (!f.empty())
            throw Failure(f);
}

void addBlock(BuiltArchive& out, ByteWriter& w, std::uint16_t kind, const Bytes& record,
              Coding coding, const CodecOptions& options, int language = -1)
{
    BlockPayload p = encodeBlock(record, coding, options);
    if (p.payload.size() > 0xFFFFFFFFu)
        throw Failure("a block is larger than 4 GiB");
    blockHeader(w, kind, p.flags, static_cast<std::uint32_t>(p.payload.size()));
    w.raw(p.payload);
    out.blocks.push_back({kind, p.flags, static_cast<std::uint32_t>(record.size()),
                          static_cast<std::uint32_t>(p.payload.size()), language});
}

std::size_t findMagic(const Bytes& b, std::size_t from)
{
    unsigned char magic[MagicSize];
    ComposeArchiveMagic(magic);
    auto it = std::search(b.begin() + std::min(from, b.size()), b.end(), magic, magic + MagicSize);
    return it == b.end() ? std::string::npos : static_cast<std::size_t>(it - b.begin());
}

}  // namespace

void checkStub(const Bytes& stub, const std::string& path)
{
    if (stub.size() < MagicEarliestOffset)
        throw Failure("the stub '" + path + "' has " + std::to_string(stub.size()) +
                      " bytes; the archive must start at offset " +
                      std::to_string(MagicEarliestOffset) +
                      " or later, so a stub has at least that many");
    if (stub.size() > StubSizeLimit)
        throw Failure("the stub '" + path + "' has " + std::to_string(stub.size()) +
                      " bytes; the installer finds its archive only when the stub stays within " +
                      std::to_string(StubSizeLimit) + " bytes");
    std::size_t at = findMagic(stub, MagicEarliestOffset);
    if (at != std::string::npos)
        throw Failure("the stub '" + path + "' holds the archive magic at offset " +
                      std::to_string(at) + "; the installer would take it for the archive");
}

namespace {

// Whether an installation writes the product's Uninstall key.
bool registersUninstall(const Product& product)
{
    if (!product.uninstaller)
        return false;
    for (const Language& l : product.languages)
        if (l.options & RegisterUninstall)
            return true;
    return false;
}

}  // namespace

std::string installedIconName(const Product& product)
{
    if (product.identity.icon.empty())
        return {};
    for (const FileEntry& f : product.files)
        if (f.source == product.identity.icon && f.record.destination == DestInstallDir &&
            !f.languages.empty() && f.languages[0])
            return (*f.languages[0])[StringName];
    return {};
}

BuiltArchive buildArchive(const Product& product, const Bytes& stub, const CodecOptions& options,
                          ArchiveSink& sink, unsigned threads, BuildProgress* progress,
                          const std::string& scratchFolder)
{
    BuiltArchive out;
    ScratchFile scratch(scratchFolder);

    // Every stream to code: the records' contents, then each language's uninstaller texts.
    std::vector<Job> jobs;
    std::vector<std::optional<std::size_t>> fileJob(product.files.size());
    std::vector<ChunkPlan> chunks = planChunks(product, options);
    std::vector<std::optional<std::size_t>> fileChunk(product.files.size());
    for (std::size_t c = 0; c < chunks.size(); ++c)
        for (std::size_t i : chunks[c].files)
            fileChunk[i] = c;
    for (std::size_t i = 0; i < product.files.size(); ++i) {
        const FileEntry& f = product.files[i];
        if (f.source.empty())
            continue;
        if (progress) {
            std::error_code ec;
            std::uintmax_t size = fs::file_size(f.source, ec);
            if (!ec && fileChunk[i])
                progress->bytesTotal += size;
        }
        if (fileChunk[i])
            continue;
        fileJob[i] = jobs.size();
        jobs.push_back({&f, {}, f.coding});
        if (progress) {
            std::error_code ec;
            std::uintmax_t size = fs::file_size(f.source, ec);
            if (!ec)
                progress->bytesTotal += size;
        }
    }
    if (progress) {
        progress->filesTotal = jobs.size();
        for (const ChunkPlan& ch : chunks)
            progress->filesTotal += ch.files.size();
    }
    Bytes uninstallerImage;
    std::vector<std::size_t> uninstallerJob;
    if (product.uninstaller) {
        uninstallerImage = dressUninstaller(
            readWholeFile(product.uninstaller->program, product.uninstaller->where), product,
            "the uninstaller '" + product.uninstaller->program + "'");
        for (const Language& l : product.languages) {
            uninstallerJob.push_back(jobs.size());
            jobs.push_back({nullptr, uninstallTextsStream(l.uninstallerTexts), product.fileCoding});
        }
    }
    std::vector<Coded> coded = codeAll(jobs, options, threads, progress, scratch);
    codeChunks(product, chunks, options, threads, progress, scratch);
    for (std::size_t j = 0; j < coded.size(); ++j) {
        out.stats.add(coded[j].stats);
        if (jobs[j].file)
            out.contentSize += coded[j].size;
    }

    // Identical contents with the same coding give identical coded bytes: each is stored once.
    std::vector<Stream> streams;
    std::vector<std::size_t> streamOf(jobs.size());
    std::multimap<std::tuple<std::uint32_t, std::uint32_t, std::size_t>, std::size_t> seen;
    for (std::size_t j = 0; j < coded.size(); ++j) {
        auto key =
            std::make_tuple(coded[j].size, coded[j].sum, static_cast<std::size_t>(coded[j].length));
        auto range = seen.equal_range(key);
        auto it = range.first;
        while (it != range.second && !sameSpilled(scratch, coded[streams[it->second].result].at,
                                                  coded[j].at, coded[j].length))
            ++it;
        if (it != range.second) {
            streamOf[j] = it->second;
            continue;
        }
        streamOf[j] = streams.size();
        seen.emplace(key, streams.size());
        streams.push_back({j, 0, false});
    }

    // File lists, placing each stream when a list first uses it.
    std::uint64_t dataSize = 0;
    auto place = [&](std::size_t s) -> Stream& {
        Stream& st = streams[s];
        if (!st.placed) {
            st.offset = static_cast<std::uint32_t>(dataSize);
            st.placed = true;
            dataSize += coded[st.result].length;
            if (dataSize > 0xFFFFFFFFull)
                throw Failure("the file data exceeds 4 GiB, more than a setup archive can address");
        }
        return st;
    };
    std::vector<Bytes> fileLists;
    Bytes chunkList;  // the same for every language: their lists are alike (planChunks)
    for (std::size_t li = 0; li < product.languages.size(); ++li) {
        std::vector<FileRecord> records;
        for (std::size_t i = 0; i < product.files.size(); ++i) {
            const FileEntry& f = product.files[i];
            if (!f.languages[li])
                continue;
            FileRecord r = f.record;
            r.strings = *f.languages[li];
            if (fileChunk[i]) {
                ChunkPlan& ch = chunks[*fileChunk[i]];
                if (!ch.placed) {
                    ch.offset = static_cast<std::uint32_t>(dataSize);
                    ch.placed = true;
                    ch.firstRecord = static_cast<std::uint32_t>(records.size());
                    dataSize += ch.coded.length;
                    if (dataSize > 0xFFFFFFFFull)
                        throw Failure(
                            "the file data exceeds 4 GiB, more than a setup archive can address");
                }
                const ChunkMember& m = ch.members[static_cast<std::size_t>(
                    std::find(ch.files.begin(), ch.files.end(), i) - ch.files.begin())];
                r.size = m.size;
                r.checksum = m.sum;
                r.streamOffset = ch.offset;
                r.streamLength = static_cast<std::uint32_t>(ch.coded.length);
            } else if (fileJob[i]) {
                const Coded& c = coded[*fileJob[i]];
                Stream& st = place(streamOf[*fileJob[i]]);
                r.size = c.size;
                r.checksum = c.sum;
                r.streamOffset = st.offset;
                r.streamLength = static_cast<std::uint32_t>(coded[st.result].length);
            }
            records.push_back(std::move(r));
        }
        if (product.uninstaller) {
            FileRecord r;
            r.role = RoleUninstaller;
            r.flags = product.uninstaller->flags;
            r.destination = DestInstallDir;
            r.strings[StringName] = product.uninstaller->name;
            Stream& st = place(streamOf[uninstallerJob[li]]);
            r.size = coded[uninstallerJob[li]].size;
            r.checksum = 0;
            r.streamOffset = st.offset;
            r.streamLength = static_cast<std::uint32_t>(coded[st.result].length);
            records.push_back(std::move(r));
        }
        fileLists.push_back(fileListRecord(records));
    }
    if (!chunks.empty()) {
        ByteWriter c;
        c.u32(ChunkListSignature);
        c.u16(ChunkListVersion);
        c.u16(0);
        c.u32(static_cast<std::uint32_t>(chunks.size()));
        for (const ChunkPlan& ch : chunks) {
            c.u32(ch.firstRecord);
            c.u32(static_cast<std::uint32_t>(ch.files.size()));
            c.u32(ch.offset);
            c.u32(static_cast<std::uint32_t>(ch.coded.length));
            c.u32(ch.coded.size);
            c.u8(ChunkLzma);
            c.u8(0);
            c.u16(0);
            out.fileDataSize += ch.coded.length;
            out.contentSize += ch.coded.size;
            out.stats.add(ch.coded.stats);
            ++out.fileStreams;
        }
        chunkList = c.bytes();
        out.chunks = chunks.size();
    }

    // The archive part of the setup program.
    ByteWriter w;
    w.raw(stub);
    unsigned char magic[MagicSize];
    ComposeArchiveMagic(magic);
    w.raw(magic, MagicSize);
    const Coding bc = product.blockCoding;
    addBlock(out, w, KindSettingsBlock, settingsRecord(product.window, product.wizard), bc,
             options);
    if (!product.wizardPictures.empty())
        addBlock(out, w, KindWizardPictureBlock, wizardPictureRecord(product.wizardPictures), bc,
                 options);
    if (!product.window.pictures.empty()) {
        addBlock(out, w, KindScreenSizesBlock, screenSizesRecord(product.window.pictures), bc,
                 options);
        for (const ScreenPicture& p : product.window.pictures)
            addBlock(out, w, KindBackdropPictureBlock, backdropPictureRecord(p.picture), bc,
                     options);
    }
    if (product.window.title)
        addBlock(out, w, KindTitleBlock, titleRecord(*product.window.title), bc, options);
    if (product.window.style)
        addBlock(out, w, KindBackdropStyleBlock, backdropStyleRecord(*product.window.style), bc,
                 options);
    if (product.uninstaller)
        addBlock(out, w, KindUninstallerBlock, uninstallerImage, bc, options);
    // Also for the all-users shortcuts of a product installed for the machine.
    if (registersUninstall(product) || product.identity.allUsers)
        addBlock(out, w, KindProductIdentityBlock,
                 identityRecord(product.identity, installedIconName(product)), bc, options);
    if (!product.registryValues.empty())
        addBlock(out, w, KindRegistryValuesBlock, registryValuesRecord(product.registryValues), bc,
                 options);
    if (product.preview)  // read raw by the installer: never coded
        addBlock(out, w, KindPreviewBlock, previewRecord(*product.preview), Coding::Stored,
                 options);
    for (std::size_t li = 0; li < product.languages.size(); ++li) {
        const Language& l = product.languages[li];
        int lang = static_cast<int>(li);
        addBlock(out, w, KindLanguageTextsBlock, languageTextsRecord(l), bc, options, lang);
        addBlock(out, w, KindFileListBlock, fileLists[li], bc, options, lang);
        if (!chunkList.empty())
            addBlock(out, w, KindChunkListBlock, chunkList, bc, options, lang);
        if (!l.registryList.empty())
            addBlock(out, w, KindRegistryListBlock, l.registryList, bc, options, lang);
    }

    // The installer takes the first magic it meets for the archive.
    if (findMagic(w.bytes(), MagicEarliestOffset) != stub.size())
        throw Failure("the stub holds the archive magic; the installer would not find the archive");

    // The file data, in offset order, copied from the scratch file piece by piece. The
    // solid chunks join the streams there as streams of their own.
    std::vector<std::size_t> order;
    for (std::size_t s = 0; s < streams.size(); ++s)
        if (streams[s].placed)
            order.push_back(s);
    out.dataSize = dataSize;
    for (std::size_t s : order)
        if (jobs[streams[s].result].file) {
            out.fileDataSize += coded[streams[s].result].length;
            ++out.fileStreams;
        }
    for (const ChunkPlan& ch : chunks) {
        streams.push_back({coded.size(), ch.offset, true});
        coded.push_back(ch.coded);
        order.push_back(streams.size() - 1);
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return streams[a].offset < streams[b].offset; });
    out.streams = order.size();

    std::uint64_t headerSize = w.size() + BlockHeaderSize + FileDataSizeFieldSize;
    std::vector<std::uint32_t> split = splitData(headerSize, dataSize, product.volumeSize);
    blockHeader(w, KindFileDataBlock, 0, FileDataSizeFieldSize + split[0]);
    w.u32(split[0]);
    sink.begin(0);
    sink.write(w.bytes().data(), w.size());
    out.fileSizes.push_back(w.size() + split[0]);
    Bytes().swap(w.bytes());
    auto beginVolume = [&] {
        std::size_t file = out.fileSizes.size();
        ByteWriter vol;
        vol.u32(split[file]);
        sink.begin(file);
        sink.write(vol.bytes().data(), vol.size());
        out.fileSizes.push_back(VolumeSizeFieldSize + std::uint64_t(split[file]));
    };
    // Small streams are gathered into one piece before it is written.
    std::uint64_t room = split[0];
    Bytes piece(static_cast<std::size_t>(std::min<std::uint64_t>(dataSize, kCopyPiece)));
    std::size_t filled = 0;
    auto flush = [&] {
        sink.write(piece.data(), filled);
        filled = 0;
    };
    for (std::size_t s : order) {
        const Coded& c = coded[streams[s].result];
        std::uint64_t at = 0;
        while (at < c.length) {
            while (room == 0) {
                if (filled > 0)
                    flush();
                beginVolume();
                room = split[out.fileSizes.size() - 1];
            }
            std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>({room, c.length - at, piece.size() - filled}));
            scratch.readAt(c.at + at, piece.data() + filled, n);
            filled += n;
            at += n;
            room -= n;
            if (filled == piece.size())
                flush();
        }
    }
    if (filled > 0)
        flush();
    while (out.fileSizes.size() < split.size())
        beginVolume();  // volumes that hold no data (never, with data left)
    return out;
}

}  // namespace pkg
