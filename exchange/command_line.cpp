// The arguments of albry export and albry import.
#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "exchange/commands.h"
#include "exchange/exchange.h"
#include "exchange/exchange_text.h"
#include "platform/files.h"

namespace {

const char* const ExportUsage = "usage: albry export [--format csv|json] [--deleted] [-o FILE]";
const char* const ImportUsage = "usage: albry import [--from auto|csv|discogs] [--dry-run] [--allow-duplicates] FILE";

int Usage(const char* usage, const std::string& problem)
{
    std::fprintf(stderr, "albry: %s; %s\n", Shown(problem).c_str(), usage);
    return ExitUsage;
}

// The problem with the option getopt_long stopped at.
std::string BadOption(char** argv, int at)
{
    if (optopt != 0 && std::strchr("o", optopt) != nullptr) return std::string("-") + static_cast<char>(optopt) + " needs a file name";
    const char* arg = argv[at - 1];
    if (optopt == 0 && std::strncmp(arg, "--", 2) == 0) {
        std::string name(arg);
        return (name.find('=') == std::string::npos ? "unknown option or missing value '" : "unexpected value in '") +
               name + "'";
    }
    return "unknown option '" + std::string(arg) + "'";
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
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":o:", Long, nullptr)) != -1;) {
        switch (c) {
        case 'f':
            if (std::strcmp(optarg, "csv") == 0) options.Json = false;
            else if (std::strcmp(optarg, "json") == 0) options.Json = true;
            else return Usage(ExportUsage, "unknown format '" + std::string(optarg) + "'");
            break;
        case 'd': options.Deleted = true; break;
        case 'o': options.Output = optarg; break;
        case 'h': std::printf("%s\n", ExportUsage); return ExitDone;
        default: return Usage(ExportUsage, BadOption(argv, optind));
        }
    }
    if (optind < argc) return Usage(ExportUsage, "unexpected argument '" + std::string(argv[optind]) + "'");
    return RunExport(options);
}

int ImportCommand(int argc, char** argv)
{
    static const option Long[] = {{"from", required_argument, nullptr, 'f'},
                                  {"dry-run", no_argument, nullptr, 'n'},
                                  {"allow-duplicates", no_argument, nullptr, 'a'},
                                  {"help", no_argument, nullptr, 'h'},
                                  {nullptr, 0, nullptr, 0}};
    ImportOptions options;
    optind = 1;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":", Long, nullptr)) != -1;) {
        switch (c) {
        case 'f':
            if (std::strcmp(optarg, "auto") == 0) options.From = ImportSource::Auto;
            else if (std::strcmp(optarg, "csv") == 0) options.From = ImportSource::Albry;
            else if (std::strcmp(optarg, "discogs") == 0) options.From = ImportSource::Discogs;
            else return Usage(ImportUsage, "unknown source '" + std::string(optarg) + "'");
            break;
        case 'n': options.DryRun = true; break;
        case 'a': options.AllowDuplicates = true; break;
        case 'h': std::printf("%s\n", ImportUsage); return ExitDone;
        default: return Usage(ImportUsage, BadOption(argv, optind));
        }
    }
    if (optind == argc) return Usage(ImportUsage, "no file to import");
    if (argc - optind > 1) return Usage(ImportUsage, "one file at a time, not '" + std::string(argv[optind + 1]) + "'");
    options.File = argv[optind];
    if (options.File.empty()) return Usage(ImportUsage, "an empty file name");
    return RunImport(options);
}

}  // namespace

bool IsExchangeCommand(const char* word)
{
    return std::strcmp(word, "export") == 0 || std::strcmp(word, "import") == 0;
}

int RunExchange(int argc, char** argv)
{
    ProgramName = "albry";
    if (std::strcmp(argv[0], "export") == 0) return ExportCommand(argc, argv);
    return ImportCommand(argc, argv);
}
