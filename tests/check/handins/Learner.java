// SPDX-License-Identifier: MIT
// A learner's version of the exercise in Java, which ends at the end of
// input; words are bytes, kept as ISO-8859-1 strings so that every byte
// goes out as it came in.
import java.io.BufferedOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.math.BigDecimal;
import java.math.MathContext;
import java.nio.charset.StandardCharsets;

public class Learner {
    // linprobe's step: the tests write it in when they hand this file in.
    static final long STEP = PROBE_STEP;
    static final InputStream in = System.in;
    static final PrintStream out =
        new PrintStream(new BufferedOutputStream(System.out), false, StandardCharsets.ISO_8859_1);

    static boolean isSpace(int c) {
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    static String readWord() throws IOException {
        out.flush();
        int c = in.read();
        while (c != -1 && isSpace(c))
            c = in.read();
        if (c == -1)
            return null;
        StringBuilder word = new StringBuilder();
        while (c != -1 && !isSpace(c)) {
            word.append((char) c);
            c = in.read();
        }
        return word.toString();
    }

    static int fold(String word) {
        byte[] bytes = word.getBytes(StandardCharsets.ISO_8859_1);
        int sum = 0;
        for (int i = 0; i < bytes.length; i++)
            sum += bytes[i] << (8 * (i % 4));  // a Java byte is signed already
        return sum;
    }

    static String loadFactor(float used, int size) {
        float value = used / size;
        return new BigDecimal(value).round(new MathContext(6)).stripTrailingZeros().toPlainString();
    }

    public static void main(String[] args) throws IOException {
        out.print("Hash Table - Linear Probing (Practice - solved)\n");
        out.print("Enter an INTEGER SIZE for your hash table (ex M=10): ");
        int size = Integer.parseInt(readWord());
        out.print("Your hash function will create values from zero to " + (size - 1) + "\n");
        String[] keys = new String[size];
        java.util.Arrays.fill(keys, "");
        float used = 0;
        for (;;) {
            out.print("\nEnter a key word to insert: ");
            String word = readWord();
            if (word == null) {
                out.print("\n");
                out.flush();
                System.exit(0);
            }
            int home = Integer.remainderUnsigned(fold(word), size);
            out.print("Your key word hashed to " + home + "\n");
            int slot = home;
            if (keys[home].isEmpty()) {
                out.print("storing " + word + " at location " + home + "\n");
            } else {
                out.print("COLLISION - " + word + " collides with " + keys[home] + "\n");
                out.print(".... start probing \n");
                int collisions = 1;
                while (!keys[slot].isEmpty()) {
                    slot = (int) ((home + STEP * collisions) % size);
                    out.print("Possible probe location = " + slot + "\n");
                    collisions++;
                    if (collisions == 1000) {
                        out.print("\n*** Abort infinite loop in hash table after 1000 collisions.  \n"
                                  + "Key " + word + " not saved ***\n");
                        out.flush();
                        System.exit(1);
                    }
                }
                out.print("Probe Succeeded: storing " + word + " at location " + slot + "\n");
            }
            keys[slot] = word;
            used++;
            StringBuilder listing = new StringBuilder();
            for (String key : keys)
                listing.append(key).append(", ");
            out.print(listing + "\n");
            out.print("Table load factor = " + loadFactor(used, size) + "\n");
        }
    }
}
