/*
 * Declares entry points through which one program can run several test suites.
 */
#pragma once

int runModelTests(int argc, char **argv);
int runReaderTests(int argc, char **argv);
int runBaseTests(int argc, char **argv);
