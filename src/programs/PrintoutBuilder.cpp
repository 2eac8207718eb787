// Printing is not available yet: every request reports a failure, so the screens say so.
#include "PrintoutBuilder.h"

PrintoutBuilder::PrintoutBuilder() = default;
PrintoutBuilder::~PrintoutBuilder() = default;

void PrintoutBuilder::makePdfPrintoutForProgram(std::shared_ptr<Program> const&, PrintoutBuilderDelegate* delegate)
{
    if (delegate)
        delegate->printoutFailed(std::nullopt);
}

void PrintoutBuilder::cancelPrintout() { }
