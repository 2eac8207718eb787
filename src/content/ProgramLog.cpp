/*
 * Reads and sets the one program a log is linked to.
 */
#include "ProgramLog.h"

#include "Program.h"

std::shared_ptr<Program> ProgramLog::program() const
{
    return objectAs<Program>("program");
}

void ProgramLog::setProgram(std::shared_ptr<Program> const& object)
{
    setObject("program", object);
}
