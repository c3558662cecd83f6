// The arguments of albry export and albry import.
#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "exchange/commands.h"
#include "exchange/exchange.h"
#include "platform/files.h"
#include "platform/text_encoding.h"

namespace {

// Turns the arguments of an export or an import into an options struct and starts the work with
// it. RunExchange chooses the command by argv[0], the place getopt_long treats as the program
// name, so the command word must come first in argv. Each command reads its options in one loop,
// then checks the leftover words and, for an import, the options that depend on each other. Only
// after that does RunExport or RunImport get control; a bad argument returns through Usage before
// any work begins.
const char* const ExportUsage = "Usage: albry export [--format csv|json] [--deleted] [-o FILE]";
const char* const ImportUsage =
    "Usage: albry import [--from auto|csv|discogs|table|json] [--map FIELD=COLUMN[,...]] [--no-header]\n"
    "                    [--delimiter CHAR] [--encoding NAME] [--dry-run] [--allow-duplicates] FILE";

// Returns the exit code instead of ending the program, so a caller can report and leave in one
// return statement. The problem may quote what the user typed, which is why it alone passes
// through VisibleText.
int Usage(const char* usage, const std::string& problem)
{
    std::fprintf(stderr, "albry: %s; %s\n", VisibleText(problem).c_str(), usage);
    return ExitUsage;
}

// The problem with the option getopt_long stopped at: c is ':' for a missing value.
std::string BadOption(int c, char** argv)
{
    std::string arg = argv[optind - 1];
    if (c == ':') return arg + " needs a value";
    if (arg.compare(0, 2, "--") == 0) {
        size_t equals = arg.find('=');
        // For a known option given an unwanted value getopt_long puts the option's letter in
        // optopt; for an unknown long option it puts 0. So --deleted=1 is told it takes no value,
        // while --bogus=1 is reported as the unknown option '--bogus'.
        if (equals != std::string::npos && optopt != 0) return arg.substr(0, equals) + " takes no value";
        arg = arg.substr(0, equals);
    } else if (optopt != 0) {
        // Short options can share one word, so only the letter that failed is named.
        arg = std::string("-") + static_cast<char>(optopt);
    }
    return "unknown option '" + arg + "'";
}

int ExportCommand(int argc, char** argv)
{
    static const option Long[] = {{"format", required_argument, nullptr, 'f'},
                                  {"deleted", no_argument, nullptr, 'd'},
                                  {"output", required_argument, nullptr, 'o'},
                                  {"help", no_argument, nullptr, 'h'},
                                  {nullptr, 0, nullptr, 0}};
    ExportOptions options;
    optind = 1;
    // Silences getopt_long's own messages, since Usage reports the problem.
    opterr = 0;
    // The leading colon makes a missing value come back as ':' instead of '?', which BadOption
    // relies on. The short -o and the long --output both arrive as 'o'.
    for (int c; (c = getopt_long(argc, argv, ":o:", Long, nullptr)) != -1;) {
        switch (c) {
        case 'f':
            if (std::strcmp(optarg, "csv") == 0)
                options.Json = false;
            else if (std::strcmp(optarg, "json") == 0)
                options.Json = true;
            else
                return Usage(ExportUsage, "unknown format '" + std::string(optarg) + "'");
            break;
        case 'd':
            options.Deleted = true;
            break;
        case 'o':
            options.Output = optarg;
            break;
        case 'h':
            std::printf("%s\n", ExportUsage);
            return ExitDone;
        default:
            return Usage(ExportUsage, BadOption(c, argv));
        }
    }
    if (optind < argc) return Usage(ExportUsage, "unexpected argument '" + std::string(argv[optind]) + "'");
    return RunExport(options);
}

int ImportCommand(int argc, char** argv)
{
    // The letters here only label the cases: the short option string below names none, so -f is
    // refused while --from works.
    static const option Long[] = {{"from", required_argument, nullptr, 'f'},
                                  {"dry-run", no_argument, nullptr, 'n'},
                                  {"allow-duplicates", no_argument, nullptr, 'a'},
                                  {"map", required_argument, nullptr, 'm'},
                                  {"no-header", no_argument, nullptr, 'N'},
                                  {"delimiter", required_argument, nullptr, 'd'},
                                  {"encoding", required_argument, nullptr, 'e'},
                                  {"help", no_argument, nullptr, 'h'},
                                  {nullptr, 0, nullptr, 0}};
    ImportOptions options;
    std::string problem;
    optind = 1;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":", Long, nullptr)) != -1;) {
        switch (c) {
        case 'f':
            if (std::strcmp(optarg, "auto") == 0)
                options.From = ImportSource::Auto;
            else if (std::strcmp(optarg, "csv") == 0)
                options.From = ImportSource::Albry;
            else if (std::strcmp(optarg, "discogs") == 0)
                options.From = ImportSource::Discogs;
            else if (std::strcmp(optarg, "table") == 0)
                options.From = ImportSource::Table;
            else if (std::strcmp(optarg, "json") == 0)
                options.From = ImportSource::Json;
            else
                return Usage(ImportUsage, "unknown source '" + std::string(optarg) + "'");
            break;
        case 'm':
            // An empty string from ReadColumnMap means the map was accepted.
            problem = ReadColumnMap(optarg, options.Map);
            if (!problem.empty()) return Usage(ImportUsage, problem);
            options.MapGiven = true;
            break;
        case 'N':
            options.NoHeader = true;
            break;
        case 'd':
            // The second spelling is a backslash and a t as typed, two characters. Otherwise the
            // length must be one byte, so a character that UTF-8 writes in two is refused, as are
            // the double quote and the line end characters.
            if (std::strcmp(optarg, "tab") == 0 || std::strcmp(optarg, "\\t") == 0)
                options.Delimiter = '\t';
            else if (std::strlen(optarg) == 1 && std::strchr("\"\r\n", optarg[0]) == nullptr)
                options.Delimiter = optarg[0];
            else
                return Usage(ImportUsage, "--delimiter takes one character or tab, not '" + std::string(optarg) + "'");
            break;
        case 'e':
            if (*optarg == '\0') return Usage(ImportUsage, "--encoding needs a name");
            options.Encoding = optarg;
            break;
        case 'n':
            options.DryRun = true;
            break;
        case 'a':
            options.AllowDuplicates = true;
            break;
        case 'h':
            std::printf("%s\n", ImportUsage);
            return ExitDone;
        default:
            return Usage(ImportUsage, BadOption(c, argv));
        }
    }
    // Checked after the loop so that the order of the options does not matter: --map before or
    // after --from csv is refused alike. Auto passes because the kind of file is not settled at
    // this point.
    bool table = options.From == ImportSource::Auto || options.From == ImportSource::Table;
    if ((options.MapGiven || options.NoHeader) && !table)
        return Usage(ImportUsage, std::string(options.MapGiven ? "--map" : "--no-header") + " is for a table");
    // Both columns are also empty when --map was not given at all, so --no-header alone stops
    // here.
    if (options.NoHeader && (options.Map.Artist.empty() || options.Map.Title.empty()))
        return Usage(ImportUsage, "--no-header needs --map with the columns of the artist and the title");
    if (optind == argc) return Usage(ImportUsage, "no file to import");
    // The check before this one ensures that argv[optind] exists; with two files the second is the
    // one named.
    if (argc - optind > 1) return Usage(ImportUsage, "one file at a time, not '" + std::string(argv[optind + 1]) + "'");
    options.File = argv[optind];
    // An empty argument still counts as one word, so the checks on the count let it through.
    if (options.File.empty()) return Usage(ImportUsage, "an empty file name");
    return RunImport(options);
}

}  // namespace

bool IsExchangeCommand(const char* word)
{
    return std::strcmp(word, "export") == 0 || std::strcmp(word, "import") == 0;
}

// Any word other than export is run as an import, so the caller should have had IsExchangeCommand
// accept argv[0] first.
int RunExchange(int argc, char** argv)
{
    ProgramName = "albry";
    if (std::strcmp(argv[0], "export") == 0) return ExportCommand(argc, argv);
    return ImportCommand(argc, argv);
}
