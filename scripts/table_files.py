"""The command line shared by the table generators: write the data file, or with --check fail
unless the file in the tree equals what the generator makes. Either way the generator's rules
must hold first."""
import sys


def run(out, errors, text):
    if errors:
        print("rule broken: " + "; ".join(errors), file=sys.stderr)
        return 1
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        with open(out) as f:
            if f.read() != text:
                print(f"{out} differs from what the generator makes", file=sys.stderr)
                return 1
        return 0
    with open(out, "w") as f:
        f.write(text)
    return 0
