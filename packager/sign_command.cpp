// `packager sign`: signs a setup program built earlier. The signed file is written beside
// the target, read back through every check of `verify` (the signature's digest included)
// and only then put in place; the unsigned file stays as it was on any failure.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "commands.h"
#include "verify.h"
#include "volumes.h"

namespace fs = std::filesystem;

namespace pkg {

int runSign(const SignCommandOptions& o, std::ostream& out, std::ostream& err)
{
    std::string temp;
    try {
        const std::string target = o.output.empty() ? o.setup : o.output;
        {
            VolumeSet before = loadVolumeSet(o.setup);
            if (readSignature(before.files[0]).present)
                throw Failure("'" + o.setup +
                              "' is signed already; sign the setup program as it was built");
        }
        fs::path t = fs::absolute(target);
        std::string pattern =
            (t.parent_path() / ("." + t.filename().string() + ".XXXXXX")).string();
        int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw Failure("cannot create a file beside '" + target + "': " + std::strerror(errno));
        ::close(fd);
        temp = pattern;
        signFile(o.setup, temp, o.sign);
        writeImageChecksum(temp);
        fs::permissions(temp, fs::perms(0644));

        VolumeSet back;
        back.add(target, temp);
        for (unsigned n = 1; n <= kMaxVolumes && fs::exists(volumePath(o.setup, n)); ++n)
            back.add(volumePath(target, n), volumePath(o.setup, n));
        VerifyReport report = verifyArchive(back);
        if (!report.faults.empty() || report.signature.empty()) {
            err << "packager: the signed '" << target << "' does not read back:\n";
            for (const std::string& f : report.faults)
                err << "  " << f << "\n";
            std::remove(temp.c_str());
            return 1;
        }
        if (std::rename(temp.c_str(), target.c_str()) != 0)
            throw Failure("cannot rename '" + temp + "' to '" + target +
                          "': " + std::strerror(errno));
        temp.clear();
        if (!o.quiet)
            out << target << ": " << report.signature << "; verified\n";
        return 0;
    } catch (const std::exception& e) {
        if (!temp.empty())
            std::remove(temp.c_str());
        err << "packager: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace pkg
