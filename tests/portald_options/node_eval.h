// Evaluates an answer of portald with node, a JavaScript engine from outside the project, the way
// a page does, and gives back the value of an expression as JSON text.
#pragma once

#include "tests/support/run_tool.h"

#include <fstream>
#include <string>

namespace portaldtest {

// `answer` is run as a script (`r` is its completion value); `expr` is printed with
// JSON.stringify. On a script error the result starts with "node failed".
inline std::string NodeValue(const std::string& answer, const std::string& expr, const std::string& scratchFile)
{
    std::ofstream(scratchFile, std::ios::binary | std::ios::trunc) << answer;
    const std::string code =
        "const src = require('fs').readFileSync(process.argv[1], 'utf8');\n"
        "const r = (0, eval)(src);\n"
        "console.log(JSON.stringify(" +
        expr + "));\n";
    const kx9test::ToolResult result = kx9test::RunTool("node", std::vector<std::string>{"-e", code, scratchFile});
    if (result.status != 0)
        return "node failed: " + result.output;
    std::string out = result.output;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

}  // namespace portaldtest
