/*
 * Declares one run function per suite, taking main()'s arguments, so callers need not see the test
 * classes.
 */
#pragma once

int runEndToEndTests(int argc, char **argv);
int runFailureTests(int argc, char **argv);
int runTextOutputTests(int argc, char **argv);
int runTextDataSourceTests(int argc, char **argv);
int runHttpClientTests(int argc, char **argv);
int runPrinterOutputTests(int argc, char **argv);
int runRunnerTests(int argc, char **argv);
int runZoneTests(int argc, char **argv);
