// Signing setup programs and reading their signatures (see signing.h).
//
// Format notes:
// - The certificate table's directory entry holds a file offset and a size; the table is a
//   WIN_CERTIFICATE (length, revision 0x0200, type 2 = PKCS#7 signed data) followed by the
//   DER of the signature. Its content is an SpcIndirectDataContent: SEQUENCE { data,
//   DigestInfo SEQUENCE { AlgorithmIdentifier, OCTET STRING digest } }.
// - The signed digest covers the whole file but the checksum field, the certificate
//   table's directory entry and the table itself; osslsigncode pads the file to 8 bytes
//   before the table and the padding is hashed. So the archive after the stub is covered.
#include "signing.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "pe_image.h"

namespace pkg {
namespace {

std::uint32_t u32At(const Bytes& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The offsets of the checksum and of the certificate table's directory entry, from the
// first bytes of a program file; false when they are not those of a program image.
bool signatureFields(const Bytes& head, std::uint32_t& checksumAt, std::uint32_t& entryAt)
{
    if (head.size() < 64 || head[0] != 'M' || head[1] != 'Z')
        return false;
    std::uint32_t pe = u32At(head, 0x3C);
    if (pe > head.size() - 24 - 112 - 5 * 8 || head[pe] != 'P' || head[pe + 1] != 'E')
        return false;
    std::uint32_t optionalAt = pe + 24;
    bool plus = (head[optionalAt] | head[optionalAt + 1] << 8) == 0x20b;
    std::uint32_t fixed = plus ? 112 : 96;
    if (u32At(head, optionalAt + fixed - 4) <= DirCertificates)
        return false;
    checksumAt = optionalAt + 64;
    entryAt = optionalAt + fixed + 8 * DirCertificates;
    return true;
}

// A DER element at `p` (within `end`): its tag, and where its contents start and end.
bool derElement(const std::uint8_t*& p, const std::uint8_t* end, std::uint8_t& tag,
                const std::uint8_t*& body, const std::uint8_t*& bodyEnd)
{
    if (end - p < 2)
        return false;
    tag = *p++;
    std::size_t length = *p++;
    if (length & 0x80) {
        int n = length & 0x7F;
        if (n == 0 || n > 4 || end - p < n)
            return false;
        length = 0;
        while (n--)
            length = length << 8 | *p++;
    }
    if (static_cast<std::size_t>(end - p) < length)
        return false;
    body = p;
    bodyEnd = p + length;
    p = bodyEnd;
    return true;
}

// The digest algorithm and the digest of an SpcIndirectDataContent.
bool signedDigest(const std::uint8_t* p, const std::uint8_t* end, const EVP_MD*& md, Bytes& digest)
{
    std::uint8_t tag;
    const std::uint8_t *body, *bodyEnd, *inner, *innerEnd, *alg, *algEnd, *oid, *oidEnd;
    if (!derElement(p, end, tag, body, bodyEnd) || tag != 0x30)
        return false;
    const std::uint8_t* q = body;
    if (!derElement(q, bodyEnd, tag, inner, innerEnd))  // SpcAttributeTypeAndOptionalValue
        return false;
    if (!derElement(q, bodyEnd, tag, inner, innerEnd) || tag != 0x30)  // DigestInfo
        return false;
    const std::uint8_t* r = inner;
    if (!derElement(r, innerEnd, tag, alg, algEnd) || tag != 0x30)
        return false;
    const std::uint8_t* a = alg;
    const std::uint8_t* oidStart = a;
    if (!derElement(a, algEnd, tag, oid, oidEnd) || tag != 0x06)
        return false;
    const unsigned char* d = oidStart;
    ASN1_OBJECT* object = d2i_ASN1_OBJECT(nullptr, &d, oidEnd - oidStart);
    if (!object)
        return false;
    md = EVP_get_digestbynid(OBJ_obj2nid(object));
    ASN1_OBJECT_free(object);
    const std::uint8_t *value, *valueEnd;
    if (!md || !derElement(r, innerEnd, tag, value, valueEnd) || tag != 0x04)
        return false;
    digest.assign(value, valueEnd);
    return true;
}

// The digest of the file as Authenticode computes it, up to the certificate table.
Bytes fileDigest(const InputFile& file, const EVP_MD* md, std::uint32_t checksumAt,
                 std::uint32_t entryAt, std::uint32_t tableAt)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), md, nullptr);
    auto range = [&](std::uint64_t from, std::uint64_t to) {
        std::vector<std::uint8_t> buffer(1 << 16);
        while (from < to) {
            std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - from));
            std::size_t got = file.readAt(from, buffer.data(), n);
            if (got == 0)
                break;
            EVP_DigestUpdate(ctx.get(), buffer.data(), got);
            from += got;
        }
    };
    range(0, checksumAt);
    range(checksumAt + 4, entryAt);
    range(entryAt + 8, tableAt);
    Bytes out(EVP_MD_size(md));
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), out.data(), &length);
    out.resize(length);
    return out;
}

std::string subjectOf(X509* cert)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    X509_NAME_print_ex(bio.get(), X509_get_subject_name(cert), 0,
                       XN_FLAG_SEP_CPLUS_SPC | (ASN1_STRFLGS_RFC2253 & ~ASN1_STRFLGS_ESC_MSB));
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
}

std::string osslsigncode(const SignOptions& o)
{
    if (!o.tool.empty())
        return o.tool;
    if (const char* env = std::getenv("PACKAGER_OSSLSIGNCODE"); env && *env)
        return env;
    return "osslsigncode";
}

}  // namespace

namespace {

// Runs osslsigncode to write `out`, a path that does not exist yet (it will not overwrite).
void runOsslsigncode(const std::string& in, const std::string& out, const SignOptions& o)
{
    const char* password = std::getenv(kKeyPasswordVariable);
    int passPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    if ((password && ::pipe(passPipe) != 0) || ::pipe(outPipe) != 0)
        throw Failure(std::string("cannot make a pipe for osslsigncode: ") + std::strerror(errno));
    std::vector<std::string> args = {osslsigncode(o), "sign", "-pkcs12", o.key, "-h", "sha256"};
    if (password)
        args.insert(args.end(), {"-readpass", "/dev/fd/" + std::to_string(passPipe[0])});
    if (!o.description.empty())
        args.insert(args.end(), {"-n", o.description});
    if (!o.url.empty())
        args.insert(args.end(), {"-i", o.url});
    if (!o.timestamp.empty())
        args.insert(args.end(), {"-ts", o.timestamp});
    args.insert(args.end(), {"-in", in, "-out", out});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(outPipe[1], STDERR_FILENO);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        if (password)
            ::close(passPipe[1]);
        ::execvp(argv[0], argv.data());
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(outPipe[1]);
    if (password) {
        ::close(passPipe[0]);
        if (child > 0) {
            // A tool that ends without reading the password (a bad option, a missing key)
            // closes the pipe: the write then fails with EPIPE instead of ending the packager
            // with SIGPIPE, and the tool's exit status and words say what went wrong.
            struct sigaction ignore = {}, previous = {};
            ignore.sa_handler = SIG_IGN;
            ::sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGPIPE, &ignore, &previous);
            std::size_t left = std::strlen(password);
            const char* p = password;
            while (left > 0) {
                ssize_t n = ::write(passPipe[1], p, left);
                if (n <= 0 && errno != EINTR)
                    break;
                if (n > 0) {
                    p += n;
                    left -= static_cast<std::size_t>(n);
                }
            }
            ::sigaction(SIGPIPE, &previous, nullptr);
        }
        ::close(passPipe[1]);
    }
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(outPipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(outPipe[0]);
    if (child < 0)
        throw Failure(std::string("cannot start osslsigncode: ") + std::strerror(errno));
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
            said.pop_back();
        ::unlink(out.c_str());
        throw Failure("signing '" + in + "' with '" + o.key + "' failed" +
                      (WIFEXITED(status) && WEXITSTATUS(status) == 127
                           ? " (is osslsigncode installed? scripts/setup.sh installs it)"
                           : "") +
                      ":\n" + said +
                      (password ? ""
                                : std::string("\n(no $") + kKeyPasswordVariable +
                                      ": the key was tried without a password)"));
    }
}

}  // namespace

void signFile(const std::string& in, const std::string& out, const SignOptions& o)
{
    // A private folder beside `out` holds the new file until it replaces `out`.
    std::string folder = out + ".sign.XXXXXX";
    if (!::mkdtemp(folder.data()))
        throw Failure("cannot create a folder beside '" + out + "': " + std::strerror(errno));
    std::string signedPath = folder + "/signed.exe";
    try {
        runOsslsigncode(in, signedPath, o);
        if (std::rename(signedPath.c_str(), out.c_str()) != 0)
            throw Failure("cannot rename '" + signedPath + "' to '" + out +
                          "': " + std::strerror(errno));
    } catch (...) {
        ::unlink(signedPath.c_str());
        ::rmdir(folder.c_str());
        throw;
    }
    ::rmdir(folder.c_str());
}

void writeImageChecksum(const std::string& path)
{
    InputFile file(path);
    Bytes head = file.read(0, 4096);
    std::uint32_t checksumAt = 0, entryAt = 0;
    if (!signatureFields(head, checksumAt, entryAt))
        return;  // a stand-in stub of the tests
    PeChecksum sum(checksumAt);
    std::vector<std::uint8_t> buffer(1 << 16);
    for (std::uint64_t at = 0; at < file.size();) {
        std::size_t n = file.readAt(at, buffer.data(), buffer.size());
        if (n == 0)
            throw Failure("reading '" + path + "' failed");
        sum.add(buffer.data(), n);
        at += n;
    }
    std::uint32_t value = sum.value();
    std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    int fd = ::open(path.c_str(), O_WRONLY);
    bool ok = fd >= 0 && ::pwrite(fd, bytes, 4, checksumAt) == 4;
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    if (!ok)
        throw Failure("cannot write the checksum of '" + path + "': " + std::strerror(errno));
}

SignatureInfo readSignature(const InputFile& file)
{
    SignatureInfo s;
    Bytes head = file.read(0, 4096);
    std::uint32_t checksumAt = 0, entryAt = 0;
    if (!signatureFields(head, checksumAt, entryAt))
        return s;
    s.offset = u32At(head, entryAt);
    s.size = u32At(head, entryAt + 4);
    if (s.size == 0)
        return s;
    s.present = true;
    if (s.offset > file.size() || s.size > file.size() - s.offset || s.size < 8) {
        s.problem = "the certificate table (" + std::to_string(s.size) + " bytes at byte " +
                    std::to_string(s.offset) + ") lies outside the file";
        return s;
    }
    Bytes table = file.read(s.offset, s.size);
    std::uint32_t length = u32At(table, 0);
    unsigned revision = table[4] | table[5] << 8, type = table[6] | table[7] << 8;
    if (length < 8 || length > table.size() || revision != 0x0200 || type != 2) {
        s.problem = "the certificate table does not start with a PKCS#7 certificate entry";
        return s;
    }
    const unsigned char* p = table.data() + 8;
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(d2i_PKCS7(nullptr, &p, length - 8),
                                                     PKCS7_free);
    if (!p7 || !PKCS7_type_is_signed(p7.get()) || !p7->d.sign->contents ||
        !p7->d.sign->contents->d.other || p7->d.sign->contents->d.other->type != V_ASN1_SEQUENCE) {
        s.problem = "the certificate table holds no readable PKCS#7 signature";
        return s;
    }
    if (STACK_OF(X509)* signers = PKCS7_get0_signers(p7.get(), nullptr, 0)) {
        if (sk_X509_num(signers) > 0)
            s.signer = subjectOf(sk_X509_value(signers, 0));
        sk_X509_free(signers);
    }
    ASN1_STRING* content = p7->d.sign->contents->d.other->value.sequence;
    const EVP_MD* md = nullptr;
    Bytes digest;
    if (!signedDigest(ASN1_STRING_get0_data(content),
                      ASN1_STRING_get0_data(content) + ASN1_STRING_length(content), md, digest)) {
        s.problem = "the signature's content holds no digest";
        return s;
    }
    s.digestName = EVP_MD_get0_name(md);
    s.digestMatches = fileDigest(file, md, checksumAt, entryAt, s.offset) == digest;
    return s;
}

}  // namespace pkg
