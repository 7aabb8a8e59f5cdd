// `packager verify`: the full check of a setup program and its volumes, reported for a
// person; exit code 1 on any fault.
#include <filesystem>
#include <ostream>

#include "commands.h"
#include "verify.h"

namespace pkg {

// Loads every volume, runs the full check, and writes all notes to out before any fault goes to
// err. One or more faults give exit code 1 and a fault count, without the success lines.
int runVerify(const VerifyOptions& o, std::ostream& out, std::ostream& err)
{
    try {
        VolumeSet volumes = loadVolumeSet(o.setup);
        VerifyReport r = verifyArchive(volumes);
        for (const std::string& n : r.notes)
            out << "note: " << n << "\n";
        for (const std::string& f : r.faults)
            err << "FAULT: " << f << "\n";
        if (!r.faults.empty()) {
            err << o.setup << ": " << r.faults.size() << " fault(s)\n";
            return 1;
        }
        // Quiet mode silences only these success lines; faults and notes are still written.
        if (!o.quiet && !r.signature.empty())
            out << o.setup << ": " << r.signature << "\n";
        if (!o.quiet)
            out << o.setup << ": OK (" << volumes.files.size() << " file(s), " << r.blocks + 1
                << " blocks, " << r.languages << " language(s), " << r.records
                << " file record(s), " << r.streams << " stream(s) decoded, " << r.dataSize
                << " bytes of file data)\n";
        return 0;
    } catch (const std::exception& e) {
        err << "FAULT: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace pkg
