// The longer usage texts of "sitool COMMAND --help", below each command's
// synopsis and summary. Exit codes are the same for every command: 0 done,
// 1 the work failed, 2 bad arguments; a failure is one "sitool:" line on
// standard error.
#include "SitoolCommand.h"

// Each text is looked up by command name, below that command's synopsis and summary, when "COMMAND
// --help" or "COMMAND SUB --help" is asked. A newline is added when the text lacks one. A text is
// shown only when its name matches a registered command exactly, because main looks the name up in
// the command registry before printing any help. The examples in these texts are not checked by
// the program.
SITOOL_COMMAND_HELP("round", "VALUE is a number, or - to read one number a line from standard input.\n"
                             "N is the number of decimals, -20 to 20 (negative: tens, hundreds, ...).\n"
                             "Trailing zeros are dropped unless --keep-zeros is given. A value that\n"
                             "rounds to 0 prints an empty line: the display shows nothing for 0.\n"
                             "The rounding is done by the service library beside this program;\n"
                             "without it every value prints an empty line.\n\n"
                             "  sitool round 2.675 2            2.68\n"
                             "  sitool round 2.5 2 --keep-zeros 2.50")
SITOOL_COMMAND_HELP("amount", "VALUE is a number, or - to read one a line. --form chooses the writing:\n"
                              "  plain  the common form (default)\n"
                              "  yn     the form of the YN edition\n"
                              "  rules  the fixed-position form of printed vouchers, whole yuan: at least\n"
                              "         ten positions, 拾(亿) down to 元, each printed even when 0, so\n"
                              "         1234 reads \"零拾(亿)零亿零仟(万)...壹仟贰佰叁拾肆元\"")
SITOOL_COMMAND_HELP("rate", "TEXT is a rate such as 5%, 5\u2030 or 0.05, or - to read one a line.")
SITOOL_COMMAND_HELP("md5", "Prints the MD5 of the bytes of FILE.")
SITOOL_COMMAND_HELP("taskkey", "new    prints a fresh task key as JSON\n"
                               "check  prints the number a key carries; succeeds when it is 2 (a key made by new)")
SITOOL_COMMAND_HELP("db", "DB is a database name of the registry (MASTER, UNITDECIMALS, ...) or the\n"
                          "path of a SQLite file, which must exist. Quote SQL as one argument:\n\n"
                          "  sitool db query MASTER \"select * from Dict limit 3\"")
SITOOL_COMMAND_HELP("json", "sitool json parse [FILE|-]                  compact JSON of a lenient reading\n"
                            "sitool json get FILE KEY [PARENT...]        the value of KEY\n"
                            "sitool json set FILE KEY VALUE [PARENT...]  sets KEY (the file is made when missing)\n"
                            "sitool json delete FILE KEY [PARENT...]     removes KEY\n\n"
                            "PARENT... names the objects from the root down to the one that holds KEY.\n"
                            "A file that is not a JSON object is left unchanged.")
SITOOL_COMMAND_HELP("ini", "Prints the value of KEY in [SECTION], trimmed; lines beginning with ; are comments.")
SITOOL_COMMAND_HELP("xml", "Prints the XML of every node the XPath selects, one a line.")
SITOOL_COMMAND_HELP("frame", "CMD is a command name (Init_Create_Tab, Exit_Process, ...) or its number; JSON,\n"
                             "an object, is the payload; --winid ID makes a page-process frame for window ID.")
SITOOL_COMMAND_HELP("cmdtype", "TEXT is a pipe frame, or - to read one frame a line.")
SITOOL_COMMAND_HELP("plugin", "type FILE   the program type of a project file by its suffix (0: none)\n"
                              "start TYPE  starts and stops the companion program of TYPE: 4, 8, 16, 32\n"
                              "            or ys, js, zcb, qgc; its plugin is <name>lib.dll beside sitool")
SITOOL_COMMAND_HELP("service", "sitool service call JSON [--async] [--library] [--timeout MS]\n"
                               "    sends a command object, prints the reply (--library: through the\n"
                               "    service library in this process, not the background service)\n"
                               "sitool service start\n"
                               "    starts ZIRovorad.exe beside sitool unless it runs\n"
                               "sitool service watch [--seconds N]\n"
                               "    prints the service's notifications, for N seconds or until stopped")
SITOOL_COMMAND_HELP("batch", "sitool batch start                        starts the batch service unless it runs\n"
                             "sitool batch status                       its process id and command line\n"
                             "sitool batch stop                         ends it\n"
                             "sitool batch verify                       checks that it answers on its window\n"
                             "sitool batch call JSON [--timeout MS]     one request through the shared-memory channel\n"
                             "sitool batch send JSON [--async] [--timeout MS]\n"
                             "                                          one request through the window channel")
SITOOL_COMMAND_HELP("win", "sitool win find CLASS                               the window's handle, 0 when none\n"
                           "sitool win send CLASS TEXT [--utf16] [--timeout MS] sends TEXT, prints the answer")
SITOOL_COMMAND_HELP("http", "get and post send the key=value parameters with the common ones of every\n"
                            "request (--custom: the URL and parameters only) and print the HTTP status\n"
                            "and the body; they fail unless the status is 200 and the body's \"code\" 0.\n"
                            "--token T sets the token; --sync waits inside the request.\n"
                            "download saves URL as FILE, showing progress; FILE is kept only when whole.")
SITOOL_COMMAND_HELP("excel", "dump FILE      every non-empty cell as ADDRESS<tab>TEXT, sheet by sheet\n"
                             "  --sheet N    only sheet N (from 0) or the sheet called N\n"
                             "  --csv        the sheet as CSV instead\n"
                             "from-csv CSV OUT.xlsx|OUT.xls\n"
                             "               a workbook of one sheet from CSV (- reads standard input)")
SITOOL_COMMAND_HELP("xmdf", "dump FILE             a data-definition or works-type file as transfer JSON\n"
                            "write JSONFILE FILE   writes it back (an object: a definition; an array: works types)")
SITOOL_COMMAND_HELP("sample-install", "Writes option documents, databases, data definitions and the programs\n"
                                      "(sitool, the service library, the services, the companion-program plugins)\n"
                                      "into DIR. --area JL, SC or YN sets the regional edition.")
SITOOL_COMMAND_HELP("settings",
                    "sitool settings dump [TYPE...] [--mode MODE|All]   the transfer object (TYPE: a section)\n"
                    "sitool settings load FILE [--mode MODE|All]        sets it from FILE and saves\n"
                    "sitool settings model NAME --mode MODE             a pricing model\n"
                    "sitool settings tax NAME --mode MODE               a tax template\n"
                    "sitool settings decimals [--user] [--set UNIT QD DE]\n"
                    "sitool settings libraries KEY [BILL [NORM]]        the libraries offered to KEY\n\n"
                    "MODE is Qxys, Qxjs, Qxzcb or Qxqgc. The store is the one of this program's\n"
                    "application directory (see sitool sample-install). A remembered password is\n"
                    "dumped as ******** only; loading that mark back keeps the stored password.")
